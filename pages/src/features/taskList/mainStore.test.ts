import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Sprint, Task, TimeEntry } from '../../shared/bridge/records';
import { buildTaskTree } from './taskTree';
import { type CommandHandlers, contractResponder, FakeBridge, installFakeChannel } from '../../test/fakeBridge';
import { initialMainState, useMainStore } from './mainStore';
import { loadSprint } from './loadSprint';
import { makeEntry, makeSprint, makeTask } from '../../test/records';

const sprint = (id: number, active: number | null = null): Sprint =>
  makeSprint({ id, active_task_id: active, active_task_started_at: active ? '2026-06-15 09:00:00' : null });

const task = (id: number, order: number, parent: number | null = null): Task => makeTask({ id, order, parent_task_id: parent });

const entry = (id: number, taskId: number): TimeEntry => makeEntry({ id, task_id: taskId });

beforeEach(() => useMainStore.setState(initialMainState));

describe('the task tree', () => {
  it('sorts both levels by order and leaves out orphans', () => {
    const tree = buildTaskTree([task(1, 1), task(2, 0), task(10, 2, 1), task(11, 0, 1), task(12, 1, 1), task(20, 0, 99), task(21, 0, 10)]);
    expect(tree.map((n) => n.id)).toEqual([2, 1]);
    expect(tree[1].children?.map((c) => c.id)).toEqual([11, 12, 10]);
    expect(tree[0].children).toEqual([]);
  });
});

describe('store actions', () => {
  const store = () => useMainStore.getState();

  it('toggleActiveTask clears the active task or makes another one active', () => {
    store().toggleActiveTask(task(1, 0));
    expect(store().activeTask?.id).toBe(1);
    store().toggleActiveTask(task(2, 1));
    expect(store().activeTask?.id).toBe(2);
    store().toggleActiveTask(task(2, 1));
    expect(store().activeTask).toBeNull();
  });

  it('deleteTask on a sub-task keeps its parent and siblings; on a parent takes its sub-tasks', () => {
    store().setTasks(buildTaskTree([task(1, 0), task(2, 1), task(10, 0, 1), task(11, 1, 1)]));
    store().deleteTask(task(10, 0, 1));
    expect(store().tasks.map((n) => [n.id, n.children?.map((c) => c.id)])).toEqual([[1, [11]], [2, []]]);
    store().deleteTask(task(1, 0));
    expect(store().tasks.map((n) => n.id)).toEqual([2]);
  });

  it('a task added after the load has no children until a sub-task or a reload gives it some', () => {
    store().addNewTask(task(5, 0));
    expect(store().tasks[0]).not.toHaveProperty('children');
    expect(store().editingTask).toEqual({ id: 5, key: 'text' });
    store().updateTask({ ...task(5, 0), text: 'renamed' });
    store().addNewSubtask(task(5, 0), task(6, 0, 5));
    expect(store().tasks[0].children?.map((c) => c.id)).toEqual([6]);
    expect(store().tasks[0].text).toBe('renamed');
    expect(store().editingTask).toEqual({ id: 6, key: 'text' });
    store().updateTask({ ...task(6, 0, 5), text: 'sub' });
    expect(store().tasks[0].children?.[0].text).toBe('sub');
  });

  it('answers the entries of one task in list order', () => {
    store().setTimeEntries([entry(1, 7), entry(2, 8), entry(3, 7)]);
    expect(store().getTimeEntriesForTaskId(7).map((e) => e.id)).toEqual([1, 3]);
  });
});

describe('loadSprint', () => {
  let restore: () => void;
  afterEach(() => restore?.());

  function answering(handlers: CommandHandlers) {
    const bridge = new FakeBridge(contractResponder(handlers));
    restore = installFakeChannel(bridge);
    return bridge;
  }

  it('fills every field and finds the active task in the flat list', async () => {
    answering({
      get_sprints: () => [sprint(1, 11)],
      js_get_latest_sprint: () => sprint(1, 11),
      js_get_tasks: () => [task(1, 0), task(11, 0, 1)],
      get_time_entries_for_sprint: () => [entry(1, 11)],
    });
    await loadSprint(null);
    const s = useMainStore.getState();
    expect(s.sprint?.id).toBe(1);
    expect(s.tasks[0].children?.[0].id).toBe(11);
    expect(s.activeTask).toEqual(task(11, 0, 1));
    expect(s.timeEntries).toHaveLength(1);
  });

  it('clears an active task of another sprint and asks for a given sprint by id', async () => {
    const bridge = answering({
      get_sprints: () => [],
      get_sprint: (args) => sprint(args.sprintId),
      js_get_tasks: () => [],
      get_time_entries_for_sprint: () => [],
    });
    useMainStore.setState({ activeTask: task(3, 0) });
    await loadSprint(4);
    expect(useMainStore.getState().activeTask).toBeNull();
    expect(useMainStore.getState().tasks).toEqual([]);
    expect(bridge.callsTo('invoke').map((c) => c[1])).toContain('get_sprint');
  });

  it('stops at a failed step and keeps what earlier steps set', async () => {
    answering({
      get_sprints: () => [],
      js_get_latest_sprint: () => sprint(2),
      js_get_tasks: () => {
        throw new Error('Error loading tasks: database is locked');
      },
    });
    useMainStore.setState({ timeEntries: [entry(9, 9)] });
    await loadSprint();
    const s = useMainStore.getState();
    expect(s.sprint?.id).toBe(2);
    expect(s.timeEntries.map((e) => e.id)).toEqual([9]);
  });

  it('reads the sprint list again when it was read before the latest sprint was created', async () => {
    let created = false;
    answering({
      get_sprints: () => (created ? [sprint(1)] : []),
      js_get_latest_sprint: () => {
        created = true;
        return sprint(1);
      },
      js_get_tasks: () => [],
      get_time_entries_for_sprint: () => [],
    });
    await loadSprint();
    await vi.waitFor(() => expect(useMainStore.getState().sprints.map((s) => s.id)).toEqual([1]));
  });
});
