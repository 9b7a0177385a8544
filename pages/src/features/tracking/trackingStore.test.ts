import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Sprint, Task } from '../../shared/bridge/records';
import { type CommandHandlers, contractResponder, FakeBridge, installFakeChannel } from '../../test/fakeBridge';
import { initialMainState, useMainStore } from '../taskList/mainStore';
import { loadSprint } from '../taskList/loadSprint';
import { newSprint } from '../taskList/taskActions';
import { useTracking } from './trackingStore';
import { resetTrackingQueue, saveNote, stopTracking, toggleTracking as toggleTrackingOf } from './trackingActions';
import { storedCopies } from '../taskList/storedCopies';
import { makeSprint, makeTask } from '../../test/records';
import { timerHandlers, type TimerData } from '../../test/timerCore';

// Sprint 1 tracks task 7 since 09:00; sprint 2 (the latest) is on display and tracks nothing.
const sprint = (id: number, active: number | null = null): Sprint =>
  makeSprint({
    id,
    is_current: id === 2,
    active_task_id: active,
    active_task_started_at: active ? '2026-06-15 09:00:00' : null,
    active_task_note: active ? 'Chapter two' : null,
  });

const task = (id: number, sprintId: number): Task => makeTask({ id, sprint_id: sprintId });

let bridge: FakeBridge;
let restore: () => void;
let db: TimerData;
const stored = () => Object.fromEntries(db.sprints.map((s) => [s.id, s])) as Record<number, Sprint>;

function answering(extra: CommandHandlers = {}, tracking = true) {
  db = { sprints: [sprint(1, tracking ? 7 : null), sprint(2)], tasks: [task(7, 1), task(20, 2), { ...task(21, 2), order: 1 }], entries: [] };
  bridge = new FakeBridge(
    contractResponder({
      get_sprints: () => db.sprints.map((s) => ({ ...s })),
      get_sprint: ({ sprintId }) => ({ ...stored()[sprintId] }),
      js_get_latest_sprint: () => ({ ...stored()[2] }),
      js_get_tasks: ({ sprintId }) => db.tasks.filter((t) => t.sprint_id === sprintId),
      get_task: ({ taskId }) => task(taskId, 1),
      get_time_entries_for_sprint: () => [],
      ...timerHandlers(() => db),
      ...extra,
    }, (slot) => (slot === 'confirm' ? { value: true } : slot === 'emitEvent' ? { value: null } : undefined)),
  );
  restore = installFakeChannel(bridge);
}

const sent = (command: string) =>
  bridge
    .callsTo('invoke')
    .filter(([, name]) => name === command)
    .map(([, , args]) => JSON.parse(args as string) as Record<string, unknown>);

beforeEach(() => {
  useMainStore.setState(initialMainState);
  useTracking.setState({ sprint: null });
  resetTrackingQueue();
  storedCopies.reset();
});
afterEach(() => restore());

describe('tracking is the person\'s, not the view\'s', () => {
  it('a timer running in an older sprint is found while the latest is shown', async () => {
    answering();
    await loadSprint();
    expect(useMainStore.getState().sprint?.id).toBe(2);
    expect(useMainStore.getState().activeTask?.id).toBe(7);
    expect(useTracking.getState().sprint).toEqual(sprint(1, 7));
  });

  it('starting a task of the sprint on display closes the other sprint\'s timer in the same write', async () => {
    answering();
    await loadSprint();
    await toggleTrackingOf(useMainStore.getState().tasks[0]);
    expect(sent('start_task')).toEqual([{ taskId: 20 }]);
    expect(sent('stop_tracking')).toEqual([]);
    expect(stored()[1].active_task_id).toBeNull();
    expect(db.entries.map((e) => [e.task_id, e.created_at, e.note])).toEqual([[7, '2026-06-15 09:00:00', 'Chapter two']]);
    expect(useMainStore.getState().activeTask?.id).toBe(20);
    expect(useTracking.getState().sprint).toMatchObject({ id: 2, active_task_id: 20, active_task_started_at: '2026-12-14 10:00:00' });
    // The closed entry belongs to the other sprint: the entries on display do not take it.
    expect(useMainStore.getState().timeEntries).toEqual([]);
  });

  it('stopping from the bar closes the tracked sprint\'s timer, naming it, not the displayed one', async () => {
    answering();
    await loadSprint();
    await stopTracking();
    expect(sent('stop_tracking')).toEqual([{ taskId: 7, startedAt: '2026-06-15 09:00:00' }]);
    expect(useMainStore.getState().activeTask).toBeNull();
    expect(useTracking.getState().sprint).toBeNull();
    expect(useMainStore.getState().sprint).toEqual(sprint(2));
  });

  it('the bar\'s note is written to the tracked sprint\'s timer, and the sprint on display is left alone', async () => {
    answering();
    await loadSprint();
    expect(await saveNote('Chapter three')).toBe(true);
    expect(sent('set_tracking_note')).toEqual([{ taskId: 7, startedAt: '2026-06-15 09:00:00', oldNote: 'Chapter two', note: 'Chapter three' }]);
    expect(useTracking.getState().sprint?.active_task_note).toBe('Chapter three');
    expect(useMainStore.getState().sprint).toEqual(sprint(2));
  });

  it('a new sprint keeps the bar and what it tracks', async () => {
    answering({ create_new_sprint: () => sprint(3) });
    await loadSprint();
    await newSprint();
    expect(useMainStore.getState().sprint?.id).toBe(3);
    expect(useMainStore.getState().activeTask?.id).toBe(7);
    expect(useTracking.getState().sprint?.id).toBe(1);
  });

  it('a stop pressed before the start is answered still closes the timer', async () => {
    answering({}, false);
    await loadSprint();
    expect(useMainStore.getState().activeTask).toBeNull();
    const starting = toggleTrackingOf(useMainStore.getState().tasks[0]);
    const stopping = stopTracking();
    await Promise.all([starting, stopping]);
    expect(sent('stop_tracking')).toEqual([{ taskId: 20, startedAt: '2026-12-14 10:00:00' }]);
    expect(stored()[2].active_task_id).toBeNull();
    expect(useMainStore.getState().activeTask).toBeNull();
  });

  it('a switch pressed before the start is answered closes the first timer and starts the second', async () => {
    answering({}, false);
    await loadSprint();
    const [first, second] = useMainStore.getState().tasks;
    await Promise.all([toggleTrackingOf(first), toggleTrackingOf(second)]);
    expect(sent('start_task')).toEqual([{ taskId: 20 }, { taskId: 21 }]);
    expect(db.entries.map((e) => e.task_id)).toEqual([20]);
    expect(stored()[2].active_task_id).toBe(21);
    expect(useMainStore.getState().activeTask?.id).toBe(21);
    expect(useTracking.getState().sprint?.active_task_id).toBe(21);
  });

  it('a start of a task the terminal already started changes nothing and shows what runs', async () => {
    answering({}, false);
    await loadSprint();
    db.sprints = db.sprints.map((s) => (s.id === 2 ? { ...s, active_task_id: 20, active_task_started_at: '2026-12-14 09:45:00' } : s));
    await toggleTrackingOf(useMainStore.getState().tasks[0]);
    expect(db.entries).toEqual([]);
    expect(useMainStore.getState().activeTask?.id).toBe(20);
    expect(useTracking.getState().sprint).toMatchObject({ id: 2, active_task_id: 20, active_task_started_at: '2026-12-14 09:45:00' });
  });
});
