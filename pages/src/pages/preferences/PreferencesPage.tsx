import { useAccentColor } from '../../components/AccentColorProvider';

/** The preferences window ("/preferences"). */
export function PreferencesPage() {
  const { accentColor, accentConfig } = useAccentColor();

  return (
    <div className="min-h-screen p-4 text-neutral-900 dark:text-neutral-100">
      <h1 className="text-lg font-semibold">Preferences</h1>
      <p className="mt-2 flex items-center gap-2 text-sm">
        <span>Accent colour:</span>
        <span
          className={`rounded-md px-2 py-0.5 font-medium ${accentConfig?.bg ?? 'bg-neutral-300 dark:bg-neutral-700'}`}
        >
          {accentColor}
        </span>
      </p>
    </div>
  );
}
