import { fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AccentColorProvider } from '../../shared/ui/AccentColorProvider';
import { FakeBridge, installFakeChannel } from '../../test/fakeBridge';
import { THEME_HINT_KEY } from '../../shared/settings/theme';
import { NoticeArea } from '../../shared/notices/NoticeArea';
import { PreferencesPage } from './PreferencesPage';

let uninstall: (() => void) | undefined;
afterEach(() => {
  uninstall?.();
  localStorage.clear();
  document.documentElement.className = '';
});

const DEFAULTS =
  '{"showAnimations":true,"compactMode":false,"theme":"auto","accent":"blue","endOfDayReminder":true,' +
  '"endOfDayReminderTime":"16:25","lunchReminder":true,"lunchReminderTime":"12:10","inactivityReminder":true}';

/** The page over a settings store that holds `stored` (null: nothing stored). */
async function open(stored: unknown) {
  const bridge = new FakeBridge((slot) => {
    if (slot === 'storeGet') return { value: stored };
    if (slot === 'storeSet' || slot === 'storeSave') return { value: null };
    return undefined;
  });
  uninstall = installFakeChannel(bridge);
  render(
    <AccentColorProvider>
      <PreferencesPage />
    </AccentColorProvider>,
  );
  // The provider and the page each read the settings once.
  await vi.waitFor(() => expect(bridge.callsTo('storeGet')).toHaveLength(2));
  await new Promise((resolve) => setTimeout(resolve, 10));
  return bridge;
}

const writes = (bridge: FakeBridge) => bridge.callsTo('storeSet').map((args) => args[3]);
const events = (bridge: FakeBridge) => bridge.callsTo('emitEvent').map(([name, payload]) => `${name} ${payload}`);
const switchNamed = (name: string) => screen.getByRole('switch', { name });

describe('PreferencesPage', () => {
  it('writes the defaults when nothing is stored, then saves', async () => {
    const bridge = await open(null);
    await vi.waitFor(() => expect(bridge.callsTo('storeSave')).toHaveLength(1));
    expect(writes(bridge)).toEqual([DEFAULTS]);
    expect(bridge.calls.map((call) => call.slot).filter((slot) => slot.startsWith('store') && slot !== 'storeGet')).toEqual(['storeSet', 'storeSave']);
    expect(switchNamed('Show Animations').getAttribute('aria-checked')).toBe('true');
    expect(switchNamed('Compact Mode').getAttribute('aria-checked')).toBe('false');
    expect((screen.getByLabelText('End of day reminder time') as HTMLInputElement).value).toBe('16:25');
  });

  it('shows a stored object as it is and writes nothing on opening', async () => {
    const bridge = await open({ accent: 'green', showAnimations: true, lunchReminder: false, lunchReminderTime: '12:45' });
    expect(writes(bridge)).toEqual([]);
    expect(switchNamed('Compact Mode').getAttribute('aria-checked')).toBe('false');
    const lunchTime = screen.getByLabelText('Lunch reminder time') as HTMLInputElement;
    expect([lunchTime.value, lunchTime.disabled]).toEqual(['12:45', true]);
    expect(screen.getByRole('button', { name: 'Select Green accent color' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('stores a missing member once pressed, keeping the others in order, and reloads the other windows', async () => {
    const bridge = await open({ accent: 'green', showAnimations: true });
    fireEvent.click(switchNamed('Compact Mode'));
    expect(switchNamed('Compact Mode').getAttribute('aria-checked')).toBe('true');
    await vi.waitFor(() => expect(bridge.callsTo('storeSave')).toHaveLength(1));
    expect(writes(bridge)).toEqual(['{"accent":"green","showAnimations":true,"compactMode":true}']);
    expect(events(bridge)).toEqual(['app:reload {}']);
  });

  it('recolours its own switches at once when the accent changes', async () => {
    const bridge = await open(null);
    const animations = switchNamed('Show Animations');
    expect(animations.className).toContain('bg-blue-600');
    fireEvent.click(screen.getByRole('button', { name: 'Select Purple accent color' }));
    expect(animations.className).toContain('bg-purple-600');
    expect(screen.getByRole('button', { name: 'Select Purple accent color' }).title).toBe('Purple');
    await vi.waitFor(() => expect(writes(bridge)).toHaveLength(2));
    expect(JSON.parse(writes(bridge)[1] as string).accent).toBe('purple');
    expect(events(bridge)).toEqual(['app:reload {}']);
  });

  it('offers the theme as a labelled group of three, System for a value it does not know', async () => {
    await open({ theme: 'sepia' });
    const group = screen.getByRole('radiogroup', { name: 'Theme' });
    expect(group.getAttribute('aria-describedby')).toBe('theme-description');
    const choices = screen.getAllByRole('radio');
    expect(choices.map((radio) => [radio.getAttribute('value'), (radio as HTMLInputElement).checked])).toEqual([
      ['auto', true],
      ['light', false],
      ['dark', false],
    ]);
    expect(screen.getByRole('radio', { name: 'Dark' })).toBe(choices[2]);
  });

  it('switches its own window at once and tells the others once the theme is stored', async () => {
    let saved: () => void = () => undefined;
    const bridge = await open({ theme: 'auto', accent: 'blue' });
    bridge.responder = (slot) => {
      if (slot === 'storeSet') return { value: null };
      if (slot === 'storeSave') {
        // Held back, so that the event can be seen to wait for it.
        const pending = bridge.callsTo('storeSave').at(-1)?.[0] as number;
        saved = () => bridge.answer(pending, { value: null });
      }
      return undefined;
    };
    fireEvent.click(screen.getByRole('radio', { name: 'Dark' }));
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    // The hint the other windows start with when they reload.
    expect(localStorage.getItem(THEME_HINT_KEY)).toBe('dark');
    expect((screen.getByRole('radio', { name: 'Dark' }) as HTMLInputElement).checked).toBe(true);
    await vi.waitFor(() => expect(bridge.callsTo('storeSave')).toHaveLength(1));
    expect(writes(bridge)).toEqual(['{"theme":"dark","accent":"blue"}']);
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(events(bridge)).toEqual([]);
    saved();
    await vi.waitFor(() => expect(events(bridge)).toEqual(['app:reload {}']));

    fireEvent.click(screen.getByRole('radio', { name: 'System' }));
    expect(document.documentElement.className).toBe('');
    await vi.waitFor(() => expect(bridge.callsTo('storeSave')).toHaveLength(2));
    saved();
    await vi.waitFor(() => expect(events(bridge)).toEqual(['app:reload {}', 'app:reload {}']));
  });

  it('keeps a reminder time while its reminder is off and sends no event for reminders', async () => {
    const bridge = await open(null);
    const time = screen.getByLabelText('End of day reminder time') as HTMLInputElement;
    fireEvent.click(switchNamed('End of Day Reminder'));
    expect([time.disabled, time.value]).toEqual([true, '16:25']);
    fireEvent.click(switchNamed('End of Day Reminder'));
    expect([time.disabled, time.value]).toEqual([false, '16:25']);
    fireEvent.change(time, { target: { value: '17:05' } });
    fireEvent.change(time, { target: { value: '' } });
    await vi.waitFor(() => expect(writes(bridge)).toHaveLength(5));
    expect(writes(bridge).map((json) => JSON.parse(json as string).endOfDayReminderTime)).toEqual(['16:25', '16:25', '16:25', '17:05', '']);
    expect(events(bridge)).toEqual([]);
  });

  it('stays on the defaults and writes nothing when the settings cannot be read', async () => {
    const bridge = new FakeBridge((slot) => (slot === 'storeGet' ? { error: 'store unavailable' } : undefined));
    uninstall = installFakeChannel(bridge);
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    render(
      <AccentColorProvider>
        <PreferencesPage />
      </AccentColorProvider>,
    );
    await vi.waitFor(() => expect(logged).toHaveBeenCalledTimes(2));
    expect(writes(bridge)).toEqual([]);
    expect(switchNamed('Show Animations').getAttribute('aria-checked')).toBe('true');
  });

  describe('says in the notice area what could not be stored or read', () => {
    const alertText = () => screen.queryByRole('alert')?.textContent ?? null;

    it.each([
      ['the defaults written on opening', null, null, 'Not saved: storing the default settings: disk full'],
      ['a switch', {}, 'Compact Mode', 'Not saved: changing "Compact Mode": disk full'],
      ['the theme', {}, 'Dark', 'Not saved: changing "Theme": disk full'],
    ])('%s', async (_, stored, pressed, alert) => {
      const bridge = new FakeBridge((slot) => {
        if (slot === 'storeGet') return { value: stored };
        if (slot === 'storeSet') return { error: 'disk full' };
        return { value: null };
      });
      uninstall = installFakeChannel(bridge);
      const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
      render(
        <AccentColorProvider>
          <PreferencesPage />
          <NoticeArea />
        </AccentColorProvider>,
      );
      await vi.waitFor(() => expect(bridge.callsTo('storeGet')).toHaveLength(2));
      await new Promise((resolve) => setTimeout(resolve, 10));
      if (pressed) fireEvent.click(screen.getByRole(pressed === 'Dark' ? 'radio' : 'switch', { name: pressed }));
      await vi.waitFor(() => expect(alertText()).toBe(alert));
      expect(logged).toHaveBeenCalled();
      // The form keeps what the user chose.
      if (pressed === 'Compact Mode') expect(switchNamed('Compact Mode').getAttribute('aria-checked')).toBe('true');
    });

    it('settings that cannot be read', async () => {
      const bridge = new FakeBridge((slot) => (slot === 'storeGet' ? { error: 'store unavailable' } : undefined));
      uninstall = installFakeChannel(bridge);
      vi.spyOn(console, 'error').mockImplementation(() => undefined);
      render(
        <AccentColorProvider>
          <PreferencesPage />
          <NoticeArea />
        </AccentColorProvider>,
      );
      await vi.waitFor(() => expect(alertText()).toBe('Could not read the settings: store unavailable'));
      expect(writes(bridge)).toEqual([]);
    });
  });
});
