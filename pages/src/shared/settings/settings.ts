import { store } from '../bridge/bridge';

export const SETTINGS_FILE = '.settings.dat';
export const SETTINGS_KEY = 'settings';

export type AccentName = 'blue' | 'purple' | 'pink' | 'red' | 'orange' | 'yellow' | 'green';

export interface Settings {
  showAnimations: boolean;
  compactMode: boolean;
  /** "light", "dark", or anything else ("auto", the default) for the system's appearance: shared/settings/theme.ts. */
  theme: string;
  accent: AccentName | string;
  endOfDayReminder: boolean;
  /** "HH:mm", 24-hour, local time */
  endOfDayReminderTime: string;
  lunchReminder: boolean;
  lunchReminderTime: string;
  inactivityReminder: boolean;
  /**
   * Minutes without keyboard or pointer input, while a task is tracked, after which the main
   * window asks what to do with that time on return. Not one of the defaults, so the default
   * object (and the file written from it) stays as it always was: absent means 10 minutes, and
   * the member is added at the end once the user sets it.
   */
  idleMinutes?: number;
}

/**
 * The member order matters: the object is stored whole and the settings file keeps
 * members in the order they were written.
 */
export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  showAnimations: true,
  compactMode: false,
  theme: 'auto',
  accent: 'blue',
  endOfDayReminder: true,
  endOfDayReminderTime: '16:25',
  lunchReminder: true,
  lunchReminderTime: '12:10',
  inactivityReminder: true,
});

/** A fresh, mutable copy of the defaults, in their member order. */
export function defaultSettings(): Settings {
  return { ...DEFAULT_SETTINGS };
}

/**
 * The stored settings object as it is (members missing from it stay missing), or null
 * when nothing is stored. Rejects when the store cannot be read.
 */
export async function readStoredSettings(): Promise<Partial<Settings> | null> {
  const value = await store.get(SETTINGS_FILE, SETTINGS_KEY);
  if (value === null || value === undefined) return null;
  if (typeof value !== 'object' || Array.isArray(value)) {
    throw new Error(`stored settings are not an object: ${JSON.stringify(value)}`);
  }
  return value as Partial<Settings>;
}

/**
 * Replaces the stored settings object with `settings` whole, then writes the file. Rejects when
 * either step fails.
 */
export async function writeStoredSettings(settings: Partial<Settings>): Promise<void> {
  await store.set(SETTINGS_FILE, SETTINGS_KEY, settings);
  await store.save(SETTINGS_FILE);
}
