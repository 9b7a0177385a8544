import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Sprint, Task, TimeEntry } from '../../shared/bridge/records';
import { makeSprint, makeTask } from '../../test/records';

const calls: [string, unknown][] = [];
let refuse: string | null = null;
vi.mock('../../shared/bridge/contract', () => ({
  invoke: vi.fn(async (name: string, args: unknown) => {
    calls.push([name, args]);
    if (refuse === name) throw Object.assign(new Error('The timer was not stopped: the timer changed since (no task is being tracked).'), { kind: 'conflict' });
    if (name === 'stop_tracking' || name === 'discard_idle_time') {
      const { startedAt, idleSince, carryOn } = args as { startedAt: string; idleSince?: string; carryOn?: boolean };
      const before: Sprint = { ...sprint, active_task_started_at: startedAt };
      const end = idleSince ?? '2026-01-15 10:00:00';
      // The core keeps no entry when nothing is left of the interval.
      const closed: TimeEntry | null =
        end > startedAt ? { id: 40, task_id: 7, note: 'n', created_at: startedAt, ended_at: end, updated_at: '2026-01-15 10:00:00' } : null;
      const after: Sprint = carryOn
        ? { ...sprint, active_task_started_at: '2026-01-15 10:00:00' }
        : { ...sprint, active_task_id: null, active_task_started_at: null, active_task_note: null };
      return { before, after, closed };
    }
    if (name === 'get_sprints') return [sprint];
    if (name === 'get_sprint' || name === 'js_get_latest_sprint') return sprint;
    if (name.startsWith('js_get_tasks') || name.startsWith('get_time_entries')) return [];
    return null;
  }),
}));
vi.mock('../../shared/settings/settings', async (original) => ({
  ...(await original<typeof import('../../shared/settings/settings')>()),
  readStoredSettings: vi.fn(async () => ({ idleMinutes: 10 })),
}));

const { answerIdle, onIdleReport, useIdleWatch } = await import('./idleWatch');
const { useMainStore } = await import('../taskList/mainStore');
const { useTracking } = await import('./trackingStore');
const { IDLE_WATCH_START } = await import('./idle');
const { useNotices } = await import('../../shared/notices/notices');
const { resetTrackingQueue } = await import('./trackingActions');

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
  resetTrackingQueue();
});

describe('the answer on return', () => {
  it('asks once the user is back, about the task tracked', () => {
    awayAndBack();
    expect(useIdleWatch.getState().question).toMatchObject({ idleSince: T('09:30'), returnedAt: T('10:00'), task: { id: 7 } });
  });

  it.each([
    ['keep', [], true, null],
    ['stop', [['stop_tracking', { taskId: 7, startedAt: START }]], false, '2026-01-15 10:00:00'],
    [
      'discard-stop',
      [['discard_idle_time', { taskId: 7, startedAt: START, idleSince: '2026-01-15 09:30:00', carryOn: false }]],
      false,
      '2026-01-15 09:30:00',
    ],
    [
      'discard-continue',
      [['discard_idle_time', { taskId: 7, startedAt: START, idleSince: '2026-01-15 09:30:00', carryOn: true }]],
      true,
      '2026-01-15 09:30:00',
    ],
  ] as const)('%s: one write naming the timer asked about', async (choice, sent, tracking, entryEnd) => {
    awayAndBack();
    await answerIdle(choice);
    expect(useIdleWatch.getState().question).toBeNull();
    expect(calls).toEqual(sent);
    expect(useMainStore.getState().activeTask !== null).toBe(tracking);
    expect(useMainStore.getState().timeEntries.map((e) => e.ended_at)).toEqual(entryEnd ? [entryEnd] : []);
  });

  it('keeps no entry for an absence that began with the interval', async () => {
    const late = { ...sprint, active_task_started_at: '2026-01-15 09:30:00' };
    useMainStore.setState({ sprint: late });
    awayAndBack('09:20');
    await answerIdle('discard-stop');
    expect(calls.map(([name]) => name)).toEqual(['discard_idle_time']);
    expect(calls[0][1]).toMatchObject({ startedAt: '2026-01-15 09:30:00', idleSince: '2026-01-15 09:30:00' });
    expect(useMainStore.getState().timeEntries).toEqual([]);
  });

  it('says an answer refused because the terminal stopped the timer, and reads what is stored', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    refuse = 'stop_tracking';
    awayAndBack();
    await answerIdle('stop');
    refuse = null;
    expect(useNotices.getState().notices.map((n) => n.text)).toContain(
      'Not saved: answering the question about the time away from "Seven": The timer was not stopped: the timer changed since (no task is being tracked).',
    );
    expect(calls.map(([name]) => name)).toContain('get_sprints');
  });

  it('does nothing when tracking changed while the question was open', async () => {
    awayAndBack();
    useMainStore.setState({ activeTask: { ...task, id: 8 } });
    await answerIdle('discard-stop');
    expect(calls).toEqual([]);
  });
});
