import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Sprint, Task, TimeEntry } from '../lib/records';
import { makeSprint, makeTask } from '../test/records';

const calls: [string, unknown][] = [];
vi.mock('../lib/contract', () => ({
  invoke: vi.fn(async (name: string, args: unknown) => {
    calls.push([name, args]);
    if (name === 'js_toggle_active_task') {
      const { newTask, sprint } = args as { newTask: Task | null; sprint: Sprint };
      const closed: TimeEntry = { id: 40, task_id: 7, note: 'n', created_at: sprint.active_task_started_at ?? '', ended_at: '2026-01-15 10:00:00', updated_at: '2026-01-15 10:00:00' };
      return [{ ...sprint, active_task_id: newTask?.id ?? null, active_task_started_at: newTask ? '2026-01-15 10:00:00' : null }, closed];
    }
    return null;
  }),
}));
vi.mock('../lib/settings', async (original) => ({
  ...(await original<typeof import('../lib/settings')>()),
  readStoredSettings: vi.fn(async () => ({ idleMinutes: 10 })),
}));

const { answerIdle, onIdleReport, useIdleWatch } = await import('./idleWatch');
const { useMainStore } = await import('./mainStore');
const { useTracking } = await import('./tracking');
const { IDLE_WATCH_START } = await import('../lib/time/idle');

const START = '2026-01-15 09:00:00';
const T = (hhmm: string) => Date.parse(`2026-01-15T${hhmm}:00Z`);
const task: Task = makeTask({ id: 7, text: 'Seven', created_at: START, updated_at: START });
const sprint: Sprint = makeSprint({ active_task_id: 7, active_task_started_at: START, active_task_note: 'n', created_at: START, updated_at: START });

/** Tracking since 9:00; away from 9:30, back at 10:00. */
function awayAndBack(awayFrom = '09:30') {
  onIdleReport({ idleSeconds: 0 }, T('09:20'));
  onIdleReport({ idleSeconds: (T('09:59') - T(awayFrom)) / 1000 }, T('09:59'));
  onIdleReport({ idleSeconds: 0 }, T('10:00'));
}

beforeEach(() => {
  calls.length = 0;
  useIdleWatch.setState({ watch: IDLE_WATCH_START, question: null, thresholdMinutes: 10 });
  useMainStore.setState({ sprint, activeTask: task, timeEntries: [] });
  useTracking.setState({ sprint: null });
});

describe('the answer on return', () => {
  it('asks once the user is back, about the task tracked', () => {
    awayAndBack();
    expect(useIdleWatch.getState().question).toMatchObject({ idleSince: T('09:30'), returnedAt: T('10:00'), task: { id: 7 } });
  });

  it.each([
    ['keep', [], true, null],
    ['stop', ['js_toggle_active_task'], false, '2026-01-15 10:00:00'],
    ['discard-stop', ['js_toggle_active_task', 'update_time_entry'], false, '2026-01-15 09:30:00'],
    ['discard-continue', ['js_toggle_active_task', 'js_toggle_active_task', 'update_time_entry'], true, '2026-01-15 09:30:00'],
  ] as const)('%s', async (choice, commands, tracking, entryEnd) => {
    awayAndBack();
    await answerIdle(choice);
    expect(useIdleWatch.getState().question).toBeNull();
    expect(calls.map(([name]) => name)).toEqual(commands);
    if (choice === 'discard-continue') {
      expect(calls[0][1]).toMatchObject({ previousTask: { id: 7 }, newTask: null });
      expect(calls[1][1]).toMatchObject({ previousTask: null, newTask: { id: 7 } });
    }
    expect(useMainStore.getState().activeTask !== null).toBe(tracking);
    expect(useMainStore.getState().timeEntries.map((e) => e.ended_at)).toEqual(entryEnd ? [entryEnd] : []);
  });

  it('drops an entry that began with the absence instead of storing an empty one', async () => {
    useMainStore.setState({ sprint: { ...sprint, active_task_started_at: '2026-01-15 09:30:00' } });
    awayAndBack('09:20');
    await answerIdle('discard-stop');
    expect(calls.map(([name]) => name)).toEqual(['js_toggle_active_task', 'delete_time_entry']);
    expect(useMainStore.getState().timeEntries).toEqual([]);
  });

  it('does nothing when tracking changed while the question was open', async () => {
    awayAndBack();
    useMainStore.setState({ activeTask: { ...task, id: 8 } });
    await answerIdle('discard-stop');
    expect(calls).toEqual([]);
  });
});
