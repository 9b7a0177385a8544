// The theme chosen in Preferences: light, dark, or the system's appearance ("auto", the stored
// default). A page follows it through a class on its root element; without the class the
// stylesheet's dark variant follows `prefers-color-scheme` (tailwind.config.ts).
import { listen } from './contract';
import { readStoredSettings } from './settings';

export type ThemeChoice = 'auto' | 'light' | 'dark';

export const THEME_CHOICES: readonly { value: ThemeChoice; label: string }[] = [
  { value: 'auto', label: 'System' },
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
];

/** The choice a stored value stands for: anything but "light" or "dark" follows the system. */
export function themeChoice(stored: unknown): ThemeChoice {
  return stored === 'light' || stored === 'dark' ? stored : 'auto';
}

/** The class the page's root takes for a stored value; null lets the system decide. */
export function themeClass(stored: unknown): 'light' | 'dark' | null {
  const choice = themeChoice(stored);
  return choice === 'auto' ? null : choice;
}

/** Puts the root element in the scheme of a stored value (or back to the system's). */
export function applyTheme(stored: unknown, root: HTMLElement = document.documentElement): void {
  const chosen = themeClass(stored);
  root.classList.toggle('light', chosen === 'light');
  root.classList.toggle('dark', chosen === 'dark');
}

/**
 * Applies the stored theme now and again whenever the preferences window announces a change of
 * appearance ("app:reload"), so that windows which do not reload switch too. A failed read keeps
 * the scheme as it is. Answers the function that stops listening.
 */
export function followStoredTheme(root: HTMLElement = document.documentElement): () => void {
  let live = true;
  const read = () =>
    readStoredSettings().then(
      (settings) => {
        if (live) applyTheme(settings?.theme, root);
      },
      (error: unknown) => console.error('could not read the theme from the settings:', error),
    );
  void read();
  const subscribed = listen('app:reload', () => void read()).catch((error: unknown) => {
    console.error('could not follow theme changes:', error);
    return null;
  });
  return () => {
    live = false;
    void subscribed.then((unlisten) => unlisten?.());
  };
}
