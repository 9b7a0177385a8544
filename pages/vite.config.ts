import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import { preloadDynamicImports } from './vite/preloadDynamicImports';

const root = fileURLToPath(new URL('.', import.meta.url));

// One HTML entry per window. The shell serves dist/ from quenlark://app/ and maps
// "/task?id=3" to task.html, so the entries must sit at the top of dist/.
const entries = ['index', 'task', 'report', 'preferences'];

export default defineConfig({
  // Absolute asset URLs: a window may be opened on "/task?id=3", "/report" or on a path
  // that falls back to index.html; "/assets/..." resolves the same from all of them,
  // whereas "./assets/..." would break under any nested path.
  base: '/',
  plugins: [react(), preloadDynamicImports()],
  build: {
    // Qt 6.4 WebEngine is Chromium 102.
    target: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    rollupOptions: {
      input: Object.fromEntries(entries.map((name) => [name, resolve(root, `${name}.html`)])),
    },
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
  },
});
