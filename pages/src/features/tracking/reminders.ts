// Which reminders are due at one minute of the machine's local clock. The reminders alone use
// the local clock (the rest of the page shows London time): they fit the user's own day.
import { DEFAULT_SETTINGS, type Settings } from '../../shared/settings/settings';

export type ReminderKind = 'lunch' | 'endOfDay' | 'inactivity';

export interface ReminderText {
  title: string;
  body: string;
}

export const REMINDER_TEXTS: Readonly<Record<ReminderKind, ReminderText>> = {
  lunch: {
    title: 'Lunch Reminder',
    body: "You have a task actively being tracked. Don't forget to stop tracking before you go for lunch!",
  },
  endOfDay: {
    title: 'End of Day Reminder',
    body: "You have a task actively being tracked. Don't forget to stop tracking before you finish for the day!",
  },
  inactivity: {
    title: 'Inactivity Reminder',
    body: 'You have no active task being tracked. Remember to start tracking your tasks!',
  },
};

export type ReminderSettings = Pick<
  Settings,
  'lunchReminder' | 'lunchReminderTime' | 'endOfDayReminder' | 'endOfDayReminderTime' | 'inactivityReminder'
>;

/**
 * The reminder settings from the stored object (null: nothing stored). Unlike the rows and the
 * bar, the reminders fill each absent or null key on its own from the defaults, so an older
 * settings object without the reminder keys still reminds.
 */
export function reminderSettings(stored: Partial<Settings> | null): ReminderSettings {
  const pick = <K extends keyof ReminderSettings>(key: K): ReminderSettings[K] =>
    (stored?.[key] ?? DEFAULT_SETTINGS[key]) as ReminderSettings[K];
  return {
    lunchReminder: pick('lunchReminder'),
    lunchReminderTime: pick('lunchReminderTime'),
    endOfDayReminder: pick('endOfDayReminder'),
    endOfDayReminderTime: pick('endOfDayReminderTime'),
    inactivityReminder: pick('inactivityReminder'),
  };
}

/** A minute of the local clock. */
export interface LocalMinute {
  hour: number;
  minute: number;
}

/** The local minute of an instant, on the machine's own clock. */
export function localMinute(instant: number): LocalMinute {
  const date = new Date(instant);
  return { hour: date.getHours(), minute: date.getMinutes() };
}

const two = (n: number) => String(n).padStart(2, '0');

/** "HH:mm", the form of the reminder times in the settings. */
export function clockText({ hour, minute }: LocalMinute): string {
  return `${two(hour)}:${two(minute)}`;
}

// Working hours for the inactivity reminder: the morning from 09:00 (with a grace from 09:10
// to 09:29 to settle in) to 11:55, and the afternoon from 13:00 to 15:55, every five minutes.
const INACTIVITY_HOURS = new Set([9, 10, 11, 13, 14, 15]);

/** Whether the inactivity reminder may come at this minute. */
export function inInactivityWindow({ hour, minute }: LocalMinute): boolean {
  if (!INACTIVITY_HOURS.has(hour) || minute % 5 !== 0) return false;
  return !(hour === 9 && minute >= 10 && minute <= 29);
}

/** The reminders due at one local minute, in the order they are sent: lunch, end of day, inactivity. */
export function dueReminders(at: LocalMinute, tracking: boolean, settings: ReminderSettings): ReminderKind[] {
  const now = clockText(at);
  const due: ReminderKind[] = [];
  if (settings.lunchReminder && now === settings.lunchReminderTime && tracking) due.push('lunch');
  if (settings.endOfDayReminder && now === settings.endOfDayReminderTime && tracking) due.push('endOfDay');
  if (!tracking && inInactivityWindow(at) && settings.inactivityReminder) due.push('inactivity');
  return due;
}
