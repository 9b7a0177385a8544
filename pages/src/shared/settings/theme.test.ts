import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeBridge, installFakeChannel } from '../../test/fakeBridge';
import { THEME_HINT_KEY, applyTheme, followStoredTheme, themeChoice, themeClass } from './theme';

describe('the stored theme', () => {
  it.each([
    ['light', 'light', 'light'],
    ['dark', 'dark', 'dark'],
    ['auto', 'auto', null],
    // Written by nothing we know, or not at all: the system's appearance decides.
    ['system', 'auto', null],
    ['', 'auto', null],
    ['Dark', 'auto', null],
    [undefined, 'auto', null],
    [null, 'auto', null],
    [1, 'auto', null],
  ])('%j is the choice %s and gives the root class %s', (stored, choice, rootClass) => {
    expect(themeChoice(stored)).toBe(choice);
    expect(themeClass(stored)).toBe(rootClass);
  });

  it.each([
    ['', 'dark', 'dark'],
    ['light', 'dark', 'dark'],
    ['dark', 'light', 'light'],
    ['dark', 'auto', ''],
    ['light other', undefined, 'other'],
  ])('a root with classes %j takes %j as %j, keeping its other classes', (before, stored, after) => {
    const root = document.createElement('html');
    root.className = before;
    applyTheme(stored, root);
    expect(root.className).toBe(after);
  });
});

describe('followStoredTheme', () => {
  let uninstall: (() => void) | undefined;
  afterEach(() => {
    uninstall?.();
    localStorage.clear();
  });

  it('applies the stored theme at start and again after each announced change of appearance', async () => {
    let stored: unknown = { theme: 'dark' };
    const bridge = new FakeBridge((slot) => {
      if (slot === 'storeGet') return { value: stored };
      return undefined;
    });
    uninstall = installFakeChannel(bridge);
    const root = document.createElement('html');
    const stop = followStoredTheme(root);
    await vi.waitFor(() => expect(root.className).toBe('dark'));

    stored = { theme: 'light' };
    bridge.deliver('app:reload', {});
    await vi.waitFor(() => expect(root.className).toBe('light'));

    stored = null; // nothing stored: the defaults' "auto"
    bridge.deliver('app:reload', {});
    await vi.waitFor(() => expect(root.className).toBe(''));

    stop();
    stored = { theme: 'dark' };
    bridge.deliver('app:reload', {});
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(root.className).toBe('');
  });

  it('starts in the theme it last applied, before the settings answer, and remembers the new one', async () => {
    localStorage.setItem(THEME_HINT_KEY, 'dark');
    let answer: (value: unknown) => void = () => undefined;
    const bridge = new FakeBridge();
    uninstall = installFakeChannel(bridge);
    const root = document.createElement('html');
    followStoredTheme(root);
    expect(root.className).toBe('dark');
    await vi.waitFor(() => expect(bridge.callsTo('storeGet')).toHaveLength(1));
    answer = (value) => bridge.answer(bridge.callsTo('storeGet')[0][0] as number, { value });
    answer({ theme: 'auto' });
    await vi.waitFor(() => expect(root.className).toBe(''));
    expect(localStorage.getItem(THEME_HINT_KEY)).toBe('auto');
  });

  it('keeps the scheme as it is when the settings cannot be read', async () => {
    const bridge = new FakeBridge((slot) => (slot === 'storeGet' ? { error: 'store unreadable' } : undefined));
    uninstall = installFakeChannel(bridge);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const root = document.createElement('html');
    root.className = 'dark';
    followStoredTheme(root);
    await vi.waitFor(() => expect(errors).toHaveBeenCalled());
    expect(root.className).toBe('dark');
    errors.mockRestore();
  });
});
