import { afterEach, describe, expect, it } from 'vitest';
import { FakeBridge, installFakeChannel } from '../../test/fakeBridge';
import { DEFAULT_SETTINGS, defaultSettings, readStoredSettings } from './settings';

let uninstall: (() => void) | undefined;
afterEach(() => uninstall?.());

describe('default settings', () => {
  it('serialise exactly as the settings file holds them, member order included', () => {
    expect(JSON.stringify({ settings: defaultSettings() })).toBe(
      '{"settings":{"showAnimations":true,"compactMode":false,"theme":"auto","accent":"blue",' +
        '"endOfDayReminder":true,"endOfDayReminderTime":"16:25","lunchReminder":true,' +
        '"lunchReminderTime":"12:10","inactivityReminder":true}}',
    );
  });

  it('hand out copies, so a page changing its settings leaves the defaults alone', () => {
    const mine = defaultSettings();
    mine.accent = 'green';
    expect(DEFAULT_SETTINGS.accent).toBe('blue');
    expect(defaultSettings().accent).toBe('blue');
  });
});

describe('readStoredSettings', () => {
  it.each([
    ['a stored object, unchanged and without filling in defaults', { accent: 'red' }, { accent: 'red' }],
    ['null when nothing is stored', null, null],
  ])('answers %s', async (_case, stored, expected) => {
    uninstall = installFakeChannel(new FakeBridge((slot) => (slot === 'storeGet' ? { value: stored } : undefined)));
    await expect(readStoredSettings()).resolves.toEqual(expected);
  });

  it.each([
    ['a stored value that is not an object', { value: 'blue' }],
    ['a failed read', { error: 'store unavailable' }],
  ])('rejects %s', async (_case, answer) => {
    uninstall = installFakeChannel(new FakeBridge((slot) => (slot === 'storeGet' ? answer : undefined)));
    await expect(readStoredSettings()).rejects.toBeDefined();
  });
});
