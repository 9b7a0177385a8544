import { describe, expect, it } from 'vitest';
import type { Settings } from '../../shared/settings/settings';
import { dueReminders, inInactivityWindow, localMinute, reminderSettings, type LocalMinute } from './reminders';

const clock = (text: string): LocalMinute => {
  const [hour, minute] = text.split(':').map(Number);
  return { hour, minute };
};

describe('reminder schedule', () => {
  it.each([
    ['12:10 with a task, nothing stored', '12:10', true, null, ['lunch']],
    ['12:10 without a task', '12:10', false, null, []],
    ['09:20 without a task', '09:20', false, null, []],
    ['09:30 without a task', '09:30', false, null, ['inactivity']],
    ['09:30 with a task', '09:30', true, null, []],
    ['16:25 with a task', '16:25', true, null, ['endOfDay']],
    ['16:30 without a task', '16:30', false, null, []],
    ['12:11 with a task', '12:11', true, null, []],
    [
      'equal times: both, lunch first',
      '15:00',
      true,
      { lunchReminderTime: '15:00', endOfDayReminderTime: '15:00' },
      ['lunch', 'endOfDay'],
    ],
    ['a stored object without lunchReminderTime uses 12:10', '12:10', true, { lunchReminder: true }, ['lunch']],
    ['a null key falls back on its own value', '16:25', true, { endOfDayReminderTime: null }, ['endOfDay']],
    ['an empty stored object reminds as the defaults', '10:00', false, {}, ['inactivity']],
    ['lunch off', '12:10', true, { lunchReminder: false }, []],
    ['end of day off', '16:25', true, { endOfDayReminder: false }, []],
    ['a moved lunch time', '12:45', true, { lunchReminderTime: '12:45' }, ['lunch']],
    ['inactivity off: none', '10:00', false, { inactivityReminder: false }, []],
    [
      'inactivity off: the others still come',
      '12:10',
      true,
      { inactivityReminder: false },
      ['lunch'],
    ],
  ] as const)('%s', (_, at, tracking, stored, expected) => {
    const settings = reminderSettings(stored as Partial<Settings> | null);
    expect(dueReminders(clock(at), tracking, settings)).toEqual(expected);
  });

  it('allows the inactivity reminder at 09:00, 09:05, 09:30-11:55 and 13:00-15:55, every five minutes', () => {
    const allowed: string[] = [];
    for (let hour = 0; hour < 24; hour++) {
      for (let minute = 0; minute < 60; minute++) {
        if (inInactivityWindow({ hour, minute })) allowed.push(`${hour}:${minute}`);
      }
    }
    const expected: string[] = ['9:0', '9:5'];
    for (const hour of [9, 10, 11, 13, 14, 15]) {
      for (let minute = 0; minute < 60; minute += 5) {
        if (hour === 9 && minute < 30) continue;
        expected.push(`${hour}:${minute}`);
      }
    }
    expect(allowed).toEqual(expected);
  });

  it('reads the local clock of the machine, not London', () => {
    // The tests run in New York: 16:10 UTC in June is 12:10 there.
    expect(process.env.TZ).toBe('America/New_York');
    expect(localMinute(Date.UTC(2026, 5, 15, 16, 10, 30))).toEqual({ hour: 12, minute: 10 });
  });
});
