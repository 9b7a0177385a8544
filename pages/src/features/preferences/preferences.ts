// The preferences window's rules: what the form starts from, how one change becomes the whole
// object that is stored, and which changes the other windows must reload for.
import type { AccentName, Settings } from '../../shared/settings/settings';
import { defaultSettings } from '../../shared/settings/settings';

/** The settings object as stored: members may be missing (any it has beyond these are kept as they are). */
export type SettingsObject = Partial<Settings>;

export interface OpeningForm {
  form: SettingsObject;
  /** True when nothing was stored, so the defaults shown must be written. */
  writeDefaults: boolean;
}

/** The form on opening: the stored object unchanged, or the defaults when nothing is stored. */
export function openingForm(stored: SettingsObject | null): OpeningForm {
  if (stored === null) return { form: defaultSettings(), writeDefaults: true };
  return { form: stored, writeDefaults: false };
}

/**
 * The object to store after one change: every member where it was, with its value, and only
 * the changed one replaced (or added at the end when the stored object lacked it).
 */
export function withSetting<K extends keyof Settings>(form: SettingsObject, key: K, value: Settings[K]): SettingsObject {
  return { ...form, [key]: value };
}

/** Each setting's name, as its row shows it and a notice quotes it. */
export const SETTING_LABELS: Readonly<Record<keyof Settings, string>> = {
  showAnimations: 'Show Animations',
  compactMode: 'Compact Mode',
  accent: 'Accent Color',
  theme: 'Theme',
  endOfDayReminder: 'End of Day Reminder',
  endOfDayReminderTime: 'End of day reminder time',
  lunchReminder: 'Lunch Reminder',
  lunchReminderTime: 'Lunch reminder time',
  inactivityReminder: 'Inactivity Reminder',
  idleMinutes: 'Idle time',
};

const APPEARANCE: ReadonlySet<keyof Settings> = new Set<keyof Settings>(['showAnimations', 'compactMode', 'accent']);

/**
 * Whether, and when, a change of this member is announced to the other windows ("app:reload"):
 * the three appearance flags at once, as soon as their write is started; the theme once it is
 * stored, since every window reads it again on that event (the main window by reloading) and
 * must not find the previous one; the reminders not at all (read at every minute's check).
 */
export function reloadAnnouncement(key: keyof Settings): 'at once' | 'once stored' | null {
  if (APPEARANCE.has(key)) return 'at once';
  return key === 'theme' ? 'once stored' : null;
}

/** A flag as its switch shows it: a missing member reads as off. */
export function flagValue(form: SettingsObject, key: keyof Settings): boolean {
  return form[key] === true;
}

/** A time as its field shows it: a missing member reads as empty. */
export function timeValue(form: SettingsObject, key: keyof Settings): string {
  const value = form[key];
  return typeof value === 'string' ? value : '';
}

export interface AccentSwatch {
  value: AccentName;
  name: string;
  /** Class names written out in full so that the stylesheet has them. */
  fill: string;
  /** The ring of the selected swatch, in its own colour. */
  ring: string;
}

export const ACCENT_SWATCHES: readonly AccentSwatch[] = [
  { value: 'blue', name: 'Blue', fill: 'bg-[rgb(59,130,246)]', ring: 'ring-[rgb(59,130,246)]' },
  { value: 'purple', name: 'Purple', fill: 'bg-[rgb(168,85,247)]', ring: 'ring-[rgb(168,85,247)]' },
  { value: 'pink', name: 'Pink', fill: 'bg-[rgb(251,113,133)]', ring: 'ring-[rgb(251,113,133)]' },
  { value: 'red', name: 'Red', fill: 'bg-[rgb(239,68,68)]', ring: 'ring-[rgb(239,68,68)]' },
  { value: 'orange', name: 'Orange', fill: 'bg-[rgb(251,191,36)]', ring: 'ring-[rgb(251,191,36)]' },
  { value: 'yellow', name: 'Yellow', fill: 'bg-[rgb(253,224,71)]', ring: 'ring-[rgb(253,224,71)]' },
  { value: 'green', name: 'Green', fill: 'bg-[rgb(20,184,166)]', ring: 'ring-[rgb(20,184,166)]' },
];
