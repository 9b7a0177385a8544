import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { Sprint, Task, TimeEntry } from '../lib/records';
import { type CommandHandlers, contractResponder, FakeBridge, installFakeChannel } from '../test/fakeBridge';
import { initialMainState, loadSprint, useMainStore } from './mainStore';
import { newSprint } from './taskActions';
import { useTracking } from './tracking';
import { resetTrackingQueue, saveNote, stopTracking, toggleTracking as toggleTrackingOf } from './trackingActions';
import { storedCopies } from './storedCopies';
import { makeEntry, makeSprint, makeTask } from '../test/records';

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

const closed: TimeEntry = makeEntry({ id: 40, task_id: 7, note: 'Chapter two', ended_at: '2026-06-15 10:00:00' });

let bridge: FakeBridge;
let restore: () => void;
let stored: Record<number, Sprint>;

function answering(extra: CommandHandlers = {}, tracking = true) {
  stored = { 1: sprint(1, tracking ? 7 : null), 2: sprint(2) };
  bridge = new FakeBridge(
    contractResponder({
      get_sprints: () => Object.values(stored),
      get_sprint: ({ sprintId }) => stored[sprintId],
      js_get_latest_sprint: () => stored[2],
      js_get_tasks: ({ sprintId }) => (sprintId === 2 ? [task(20, 2), { ...task(21, 2), order: 1 }] : [task(7, 1)]),
      get_task: ({ taskId }) => task(taskId, 1),
      get_time_entries_for_sprint: () => [],
      js_toggle_active_task: ({ previousTask, newTask, sprint: s }) => {
        let entry: TimeEntry | null = null;
        if (previousTask && s.active_task_id) {
          entry = closed;
          stored[s.id] = { ...s, active_task_id: null, active_task_started_at: null, active_task_note: null };
        }
        if (newTask) stored[s.id] = { ...stored[s.id], active_task_id: newTask.id, active_task_started_at: '2026-06-15 10:00:00' };
        return [stored[2], entry];
      },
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

  it('starting a task of the sprint on display stops the other sprint\'s timer there first', async () => {
    answering();
    await loadSprint();
    await toggleTrackingOf(useMainStore.getState().tasks[0]);
    const calls = sent('js_toggle_active_task');
    expect(calls).toHaveLength(2);
    expect(calls[0]).toMatchObject({ previousTask: { id: 7 }, newTask: null, sprint: sprint(1, 7) });
    expect(calls[1]).toMatchObject({ previousTask: null, newTask: { id: 20 }, sprint: { id: 2 } });
    expect(useMainStore.getState().activeTask?.id).toBe(20);
    expect(useTracking.getState().sprint).toMatchObject({ id: 2, active_task_id: 20, active_task_started_at: '2026-06-15 10:00:00' });
    // The closed entry belongs to the other sprint: the entries on display do not take it.
    expect(useMainStore.getState().timeEntries).toEqual([]);
  });

  it('stopping from the bar closes the tracked sprint\'s timer, not the displayed one', async () => {
    answering();
    await loadSprint();
    await stopTracking();
    expect(sent('js_toggle_active_task')).toEqual([{ previousTask: task(7, 1), newTask: null, sprint: sprint(1, 7) }]);
    expect(useMainStore.getState().activeTask).toBeNull();
    expect(useTracking.getState().sprint).toBeNull();
    expect(useMainStore.getState().sprint).toEqual(sprint(2));
  });

  it('the bar\'s note is written to the tracked sprint, and the sprint on display is left alone', async () => {
    answering({ js_update_sprint: () => null });
    await loadSprint();
    expect(await saveNote('Chapter three')).toBe(true);
    expect(sent('js_update_sprint')).toEqual([{ sprint: { ...sprint(1, 7), active_task_note: 'Chapter three' } }]);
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
    const stops = sent('js_toggle_active_task').filter((call) => call.newTask === null);
    expect(stops).toHaveLength(1);
    expect(stops[0].sprint).toMatchObject({ id: 2, active_task_id: 20, active_task_started_at: '2026-06-15 10:00:00' });
    expect(stored[2].active_task_id).toBeNull();
    expect(useMainStore.getState().activeTask).toBeNull();
  });

  it('a switch pressed before the start is answered closes the first timer and starts the second', async () => {
    answering({}, false);
    await loadSprint();
    const [first, second] = useMainStore.getState().tasks;
    await Promise.all([toggleTrackingOf(first), toggleTrackingOf(second)]);
    const calls = sent('js_toggle_active_task');
    expect(calls[1]).toMatchObject({ previousTask: { id: 20 }, newTask: { id: 21 }, sprint: { active_task_started_at: '2026-06-15 10:00:00' } });
    expect(stored[2].active_task_id).toBe(21);
    expect(useMainStore.getState().activeTask?.id).toBe(21);
    expect(useTracking.getState().sprint?.active_task_id).toBe(21);
  });
});
