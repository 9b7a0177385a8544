// The theme chosen in Preferences: light, dark, or the system's appearance ("auto", the stored
// default). A page follows it through a class on its root element; without the class the
// stylesheet's dark variant follows `prefers-color-scheme` (tailwind.config.ts).
import { listen } from '../bridge/contract';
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

/** Where a page keeps the theme it last applied: a hint for its next start, never the setting. */
export const THEME_HINT_KEY = 'quenlark.theme';

function rememberedTheme(): string | null {
  try {
    return window.localStorage.getItem(THEME_HINT_KEY);
  } catch {
    return null; // no storage: the system's scheme until the settings answer
  }
}

function rememberTheme(stored: unknown): void {
  try {
    window.localStorage.setItem(THEME_HINT_KEY, themeChoice(stored));
  } catch {
    // Only the next start's first moment is at stake.
  }
}

/**
 * Shows a theme in this page and keeps it as the hint every page of the app starts with (they
 * share one storage): the preferences window's choice is the hint before the others reload.
 */
export function showTheme(stored: unknown, root: HTMLElement = document.documentElement): void {
  applyTheme(stored, root);
  rememberTheme(stored);
}

/**
 * Applies the stored theme now and again whenever the preferences window announces a change of
 * appearance ("app:reload"), so that windows which do not reload switch too. A failed read keeps
 * the scheme as it is. Answers the function that stops listening.
 */
export function followStoredTheme(root: HTMLElement = document.documentElement): () => void {
  let live = true;
  // The settings answer after the first paint: until then the page takes the theme it last
  // applied, so that a dark choice on a light desktop does not flash light at every reload.
  const hint = rememberedTheme();
  if (hint !== null) applyTheme(hint, root);
  const read = () =>
    readStoredSettings().then(
      (settings) => {
        if (live) showTheme(settings?.theme, root);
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
