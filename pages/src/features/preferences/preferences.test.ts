import { describe, expect, it } from 'vitest';
import { reloadAnnouncement, flagValue, openingForm, timeValue, withSetting } from './preferences';
import { DEFAULT_SETTINGS, type Settings } from '../../shared/settings/settings';

describe('opening the preferences', () => {
  it('starts from the defaults and writes them when nothing is stored', () => {
    const { form, writeDefaults } = openingForm(null);
    expect(writeDefaults).toBe(true);
    expect(JSON.stringify(form)).toBe(
      '{"showAnimations":true,"compactMode":false,"theme":"auto","accent":"blue","endOfDayReminder":true,' +
        '"endOfDayReminderTime":"16:25","lunchReminder":true,"lunchReminderTime":"12:10","inactivityReminder":true}',
    );
    form.accent = 'red';
    expect(DEFAULT_SETTINGS.accent).toBe('blue');
  });

  it('shows a stored object unchanged, missing members missing', () => {
    const stored = { accent: 'green', showAnimations: false };
    const { form, writeDefaults } = openingForm(stored);
    expect(writeDefaults).toBe(false);
    expect(form).toEqual({ accent: 'green', showAnimations: false });
    expect([flagValue(form, 'compactMode'), timeValue(form, 'lunchReminderTime')]).toEqual([false, '']);
  });
});

describe('one change rewrites the whole object', () => {
  const stored = JSON.parse('{"lunchReminderTime":"12:00","accent":"pink","showAnimations":false,"lunchReminder":true}') as Partial<Settings>;

  it.each([
    ['a member in the middle', 'accent', 'red', '{"lunchReminderTime":"12:00","accent":"red","showAnimations":false,"lunchReminder":true}'],
    ['a missing member, added last', 'compactMode', true, '{"lunchReminderTime":"12:00","accent":"pink","showAnimations":false,"lunchReminder":true,"compactMode":true}'],
    ['a cleared time', 'lunchReminderTime', '', '{"lunchReminderTime":"","accent":"pink","showAnimations":false,"lunchReminder":true}'],
    ['a reminder turned off, its time kept', 'lunchReminder', false, '{"lunchReminderTime":"12:00","accent":"pink","showAnimations":false,"lunchReminder":false}'],
  ] as const)('%s', (_, key, value, written) => {
    const next = withSetting(stored, key, value as never);
    expect(JSON.stringify(next)).toBe(written);
    expect(JSON.stringify(stored)).toBe('{"lunchReminderTime":"12:00","accent":"pink","showAnimations":false,"lunchReminder":true}');
  });

  it('keeps members this window does not know', () => {
    const next = withSetting({ ...stored, future: 1 } as Partial<Settings>, 'accent', 'blue');
    expect(next).toMatchObject({ future: 1, accent: 'blue' });
  });

  it.each([
    ['showAnimations', 'at once'],
    ['compactMode', 'at once'],
    ['accent', 'at once'],
    ['theme', 'once stored'],
    ['endOfDayReminder', null],
    ['endOfDayReminderTime', null],
    ['lunchReminder', null],
    ['lunchReminderTime', null],
    ['inactivityReminder', null],
    ['idleMinutes', null],
  ] as const)('a change of %s is announced to the other windows: %s', (key, when) => {
    expect(reloadAnnouncement(key)).toBe(when);
  });
});
