import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Sprint } from '../../shared/bridge/records';
import type { Settings } from '../../shared/settings/settings';
import { REMINDER_TEXTS } from './reminders';
import { initialMainState, useMainStore } from '../taskList/mainStore';
import { useTracking } from './trackingStore';
import { FakeBridge, installFakeChannel, type Answer } from '../../test/fakeBridge';
import { ReminderScheduler } from './ReminderScheduler';
import { makeSprint } from '../../test/records';

const sent: { title: string; body: string }[] = [];
let permission: NotificationPermission = 'granted';
let answerToRequest: NotificationPermission = 'granted';
let failToShow = false;

class FakeNotification extends EventTarget {
  static get permission() {
    return permission;
  }
  static requestPermission = vi.fn(async () => {
    permission = answerToRequest;
    return answerToRequest;
  });
  constructor(title: string, options: { body: string }) {
    super();
    if (failToShow) throw new Error('no notification service');
    sent.push({ title, body: options.body });
  }
}

let stored: Partial<Settings> | null = null;
let settingsAnswer: () => Answer = () => ({ value: stored });
let bridge: FakeBridge;
let uninstall: () => void;

const sprint = (activeTaskId: number | null): Sprint =>
  makeSprint({ active_task_id: activeTaskId, active_task_started_at: activeTaskId === null ? null : '2026-06-15 08:00:00' });

/** A local (New York) time of 15 June 2026. */
const local = (hour: number, minute: number, second = 0) => new Date(2026, 5, 15, hour, minute, second).getTime();

beforeEach(() => {
  vi.useFakeTimers({ now: local(8, 0, 20) });
  vi.stubGlobal('Notification', FakeNotification);
  sent.length = 0;
  permission = 'granted';
  answerToRequest = 'granted';
  failToShow = false;
  stored = null;
  settingsAnswer = () => ({ value: stored });
  bridge = new FakeBridge((slot) => (slot === 'storeGet' ? settingsAnswer() : undefined));
  uninstall = installFakeChannel(bridge);
  useMainStore.setState({ ...initialMainState, sprint: sprint(null) });
  useTracking.setState({ sprint: null });
});

afterEach(() => {
  uninstall();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** Mounts the scheduler and lets its permission question settle. */
async function mount() {
  const view = render(<ReminderScheduler />);
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
  return view;
}

/** Moves the clock to just before a local minute and lets that minute's check finish. */
async function reach(hour: number, minute: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(local(hour, minute) - Date.now() + 1000);
  });
}

const titles = () => sent.map((n) => n.title);

describe('ReminderScheduler', () => {
  it.each([
    ['12:10 with a task: lunch', 12, 10, 7, ['Lunch Reminder']],
    ['12:10 without a task: nothing', 12, 10, null, []],
    ['09:20 without a task: nothing', 9, 20, null, []],
    ['09:30 without a task: inactivity', 9, 30, null, ['Inactivity Reminder']],
    ['16:25 with a task: end of day', 16, 25, 7, ['End of Day Reminder']],
    ['16:30 without a task: nothing', 16, 30, null, []],
  ])('%s', async (_, hour, minute, active, expected) => {
    useTracking.setState({ sprint: sprint(active) });
    vi.setSystemTime(local(hour, minute) - 30_000);
    await mount();
    await reach(hour, minute);
    expect(titles()).toEqual(expected);
  });

  it('sends the texts of each reminder', async () => {
    stored = { lunchReminderTime: '10:00', endOfDayReminderTime: '10:00' };
    useTracking.setState({ sprint: sprint(7) });
    vi.setSystemTime(local(9, 59, 30));
    await mount();
    await reach(10, 0);
    expect(sent).toEqual([REMINDER_TEXTS.lunch, REMINDER_TEXTS.endOfDay]);
    expect(REMINDER_TEXTS.lunch.body).toBe(
      "You have a task actively being tracked. Don't forget to stop tracking before you go for lunch!",
    );
  });

  it('reads the settings at every check, so a change counts from the next minute', async () => {
    useTracking.setState({ sprint: sprint(7) });
    vi.setSystemTime(local(12, 9, 30));
    await mount();
    stored = { lunchReminderTime: '12:11' };
    await reach(12, 10);
    expect(titles()).toEqual([]);
    await reach(12, 11);
    expect(titles()).toEqual(['Lunch Reminder']);
  });

  it('checks every minute of a day once: each reminder once, however late the timers fire', async () => {
    // Each timer of the page comes a varying amount late, as on a busy machine.
    const realSetTimeout = globalThis.setTimeout;
    let n = 0;
    vi.spyOn(globalThis, 'setTimeout').mockImplementation(((fn: () => void, ms?: number) =>
      realSetTimeout(fn, (ms ?? 0) + ((n++ * 7919) % 2500))) as typeof setTimeout);
    useTracking.setState({ sprint: sprint(7) });
    vi.setSystemTime(local(0, 0, 13));
    await mount();
    await reach(12, 30);
    useTracking.setState({ sprint: sprint(null) });
    await reach(23, 59);
    const inactivity = titles().filter((t) => t === 'Inactivity Reminder').length;
    expect(titles().filter((t) => t !== 'Inactivity Reminder')).toEqual(['Lunch Reminder']);
    // 13:00 to 15:55 every five minutes; the morning was tracked.
    expect(inactivity).toBe(36);
  });

  it('asks for the permission and runs no checks when it is refused', async () => {
    permission = 'default';
    answerToRequest = 'denied';
    vi.setSystemTime(local(9, 29, 30));
    await mount();
    await reach(9, 30);
    expect(FakeNotification.requestPermission).toHaveBeenCalled();
    expect(titles()).toEqual([]);
  });

  it('asks again when the active task changes', async () => {
    permission = 'default';
    answerToRequest = 'denied';
    vi.setSystemTime(local(12, 5, 0));
    await mount();
    answerToRequest = 'granted';
    act(() => useTracking.setState({ sprint: sprint(7) }));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    await reach(12, 10);
    expect(titles()).toEqual(['Lunch Reminder']);
  });

  it('does not check the minute of a restart twice', async () => {
    vi.setSystemTime(local(9, 29, 30));
    await mount();
    await reach(9, 30);
    // The active task changes within the reminder's minute and changes back.
    act(() => useTracking.setState({ sprint: sprint(7) }));
    act(() => useTracking.setState({ sprint: sprint(null) }));
    await reach(9, 31);
    expect(titles()).toEqual(['Inactivity Reminder']);
  });

  it('ends a check whose settings cannot be read and tries again the next minute', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    settingsAnswer = () => ({ error: 'store unavailable' });
    vi.setSystemTime(local(9, 34, 30));
    await mount();
    await reach(9, 35);
    expect(titles()).toEqual([]);
    expect(error).toHaveBeenCalled();
    settingsAnswer = () => ({ value: null });
    await reach(9, 40);
    expect(titles()).toEqual(['Inactivity Reminder']);
  });

  it('writes a notification that cannot be shown to the console and goes on', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    failToShow = true;
    stored = { lunchReminderTime: '12:10', endOfDayReminderTime: '12:10' };
    useTracking.setState({ sprint: sprint(7) });
    vi.setSystemTime(local(12, 9, 30));
    await mount();
    await reach(12, 10);
    expect(error.mock.calls.filter((call) => call[0] === 'Failed to send notification:')).toHaveLength(2);
  });

  it('stops checking when the page goes', async () => {
    vi.setSystemTime(local(9, 29, 30));
    const view = await mount();
    view.unmount();
    await reach(9, 30);
    expect(titles()).toEqual([]);
  });
});
