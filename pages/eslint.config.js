// Lint for the pages: the type-aware rules that catch real faults (a promise nobody awaits or
// catches, a hook that reads a value it does not list), not a style guide; formatting is left
// to the author.
import js from '@eslint/js';
import importPlugin from 'eslint-plugin-import';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// The layers of src/: windows/ put features together; a feature (features/<name>/) draws and
// writes one part of the app; shared/ serves them all. shared/ imports no feature and no window,
// and a feature no window. A feature imports another only through the modules that feature
// offers to the others, listed here; everything else in a feature is its own.
const offered = {
  taskList: ['mainStore.ts', 'loadSprint.ts', 'storedCopies.ts', 'rollback.ts', 'taskTree.ts', 'taskFigures.ts',
    'entryIndex.ts', 'taskEdits.ts', 'taskActions.ts', 'reorder.ts'],
  tracking: ['trackingStore.ts', 'trackingActions.ts', 'timers.ts', 'trackingPress.ts', 'useSpentMinutes.ts',
    'idleWatch.ts', 'idle.ts'],
  undo: ['history.ts', 'changes.ts', 'useUndoKeys.ts'],
  report: ['report.ts'],
  taskWindow: [],
  preferences: [],
};
const offeredPaths = Object.entries(offered).flatMap(([feature, files]) => files.map((file) => `./${feature}/${file}`));
const layers = [
  { target: './src/shared', from: ['./src/features', './src/windows'], message: 'shared/ serves every feature and imports none.' },
  { target: './src/features', from: './src/windows', message: 'A feature does not import a window.' },
  ...Object.keys(offered).map((feature) => ({
    target: `./src/features/${feature}`,
    from: './src/features',
    except: [`./${feature}`, ...offeredPaths.filter((path) => !path.startsWith(`./${feature}/`))],
    message: 'Another feature is imported only through a module it offers (eslint.config.js, `offered`).',
  })),
];

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**', 'coverage/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: {
      globals: { ...globals.browser },
      parserOptions: { project: ['./tsconfig.json', './tsconfig.node.json'], tsconfigRootDir: import.meta.dirname },
    },
    plugins: { 'react-hooks': reactHooks, import: importPlugin },
    settings: importPlugin.flatConfigs.typescript.settings,
    rules: {
      'import/no-cycle': 'error',
      'import/no-restricted-paths': ['error', { zones: layers, basePath: import.meta.dirname }],
      '@typescript-eslint/no-floating-promises': 'error',
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['*.config.{js,ts}', '**/*.config.{js,ts}'],
    languageOptions: { globals: { ...globals.node } },
  },
);
