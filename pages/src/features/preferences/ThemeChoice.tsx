import { useAccentColor } from '../../shared/ui/AccentColorProvider';
import { THEME_CHOICES, themeChoice, type ThemeChoice as Choice } from '../../shared/settings/theme';

export interface ThemeChoiceProps {
  /** The stored value: anything but "light" or "dark" shows as System. */
  value: unknown;
  onChange: (theme: Choice) => void;
}

/**
 * Light, dark or the system's appearance, as native radio buttons drawn as one segmented
 * control: arrow keys move the choice and a screen reader hears a labelled group of three.
 */
export function ThemeChoice({ value, onChange }: ThemeChoiceProps) {
  const { accentConfig } = useAccentColor();
  const chosen = themeChoice(value);
  const selected = accentConfig?.bg ?? 'bg-neutral-600 text-white dark:bg-neutral-300 dark:text-neutral-900';
  const ring = accentConfig?.ring ?? 'ring-blue-500';
  return (
    <div
      role="radiogroup"
      aria-labelledby="theme-label"
      aria-describedby="theme-description"
      className="flex shrink-0 rounded-lg border border-neutral-300 bg-white p-0.5 text-sm shadow-sm dark:border-neutral-600 dark:bg-neutral-700"
    >
      {THEME_CHOICES.map((choice) => (
        <label key={choice.value} className="relative cursor-pointer">
          <input
            type="radio"
            name="theme"
            value={choice.value}
            checked={chosen === choice.value}
            onChange={() => onChange(choice.value)}
            className="peer sr-only"
          />
          <span
            className={`block rounded-md px-3 py-1 peer-focus-visible:ring-2 peer-focus-visible:ring-offset-2 dark:ring-offset-neutral-700 ${ring} ${
              chosen === choice.value ? selected : 'text-neutral-700 hover:bg-neutral-100 dark:text-neutral-200 dark:hover:bg-neutral-600'
            }`}
          >
            {choice.label}
          </span>
        </label>
      ))}
    </div>
  );
}
