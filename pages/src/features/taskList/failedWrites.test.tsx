// Every write of the main window against a database that refuses it: the window must end up
// showing what is stored, and the notice must say what was refused and why.
import { act, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CommandError } from '../../shared/bridge/commandError';
import { NoticeArea } from '../../shared/notices/NoticeArea';
import type { CommandName } from '../../shared/bridge/contract';
import type { Sprint, Task, TimeEntry } from '../../shared/bridge/records';
import { moveTask } from './reorder';
import { START_ADJUSTMENTS } from '../../shared/time/startAdjustment';
import { flattenTree } from './taskTree';
import { contractResponder, FakeBridge, installFakeChannel } from '../../test/fakeBridge';
import { initialMainState, useMainStore } from './mainStore';
import { loadSprint } from './loadSprint';
import { useNotices } from '../../shared/notices/notices';
import {
  addSubtask,
  applyDrop,
  deleteTaskAsked,
  newSprint,
  newTask,
  saveEstimate,
  saveName,
  shownTask,
  toggleBlocked,
  toggleCompleted,
  toggleTracking,
} from './taskActions';
import { adjustStart, saveNote, stopTracking } from '../tracking/trackingActions';
import { makeSprint, makeTask } from '../../test/records';
import { taskEditHandlers } from '../../test/taskEdits';
import { timerHandlers } from '../../test/timerCore';

vi.setConfig({ testTimeout: 20000 });

const LOCKED = 'database is locked';
// What a person reads for a busy database, whatever the core's words.
const BUSY = 'another program was writing to the database; try again in a moment';

const MADE = '2026-12-14 08:00:00';

const task = (id: number, text: string, order: number, parent: number | null = null): Task =>
  makeTask({ id, sprint_id: 4, text, order, parent_task_id: parent, time_estimate_in_minutes: 60, created_at: MADE, updated_at: MADE });

/** A small database with the core's rules for the commands the main window writes with. */
class FakeDatabase {
  sprints: Sprint[] = [
    makeSprint({
      id: 4,
      active_task_id: 12,
      active_task_started_at: '2026-12-14 09:00:00',
      active_task_note: 'stored note',
      created_at: MADE,
      updated_at: MADE,
    }),
  ];
  tasks: Task[] = [task(11, 'Write the plan', 0), task(12, 'Draft', 0, 11), task(13, 'Review', 1)];
  entries: TimeEntry[] = [];
  refused = new Set<CommandName>();
  private nextId = 100;

  sprint(id: number): Sprint {
    const found = this.sprints.find((s) => s.id === id);
    if (!found) throw new Error(`Error loading sprint: no sprint with id ${id}`);
    return { ...found };
  }
  latest(): Sprint {
    return { ...this.sprints.filter((s) => s.is_current).at(-1)! };
  }
  refuse(command: CommandName, context: string): void {
    if (this.refused.has(command)) throw new CommandError('busy', `${context}: ${LOCKED}`);
  }
  create(text: string, parent: number | null, sprintId: number): Task {
    const created = { ...task(this.nextId++, text, 9, parent), sprint_id: sprintId };
    this.tasks.push(created);
    return created;
  }
}

let db: FakeDatabase;
let bridge: FakeBridge;
let uninstall: () => void;

function connect(): void {
  const responder = contractResponder(
    {
      get_sprints: () => db.sprints.map((s) => ({ ...s })),
      js_get_latest_sprint: () => db.latest(),
      get_sprint: ({ sprintId }) => db.sprint(sprintId),
      js_get_tasks: ({ sprintId }) => db.tasks.filter((t) => t.sprint_id === sprintId).map((t) => ({ ...t })),
      get_time_entries_for_sprint: () => [...db.entries],
      ...taskEditHandlers(() => db.tasks, (command, taskId) => db.refuse(command, `Error updating task ${taskId}`)),
      update_task_places: ({ places }) => {
        db.refuse('update_task_places', 'Error moving tasks');
        db.tasks = db.tasks.map((t) => {
          const place = places.find((p) => p.id === t.id);
          return place ? { ...t, parent_task_id: place.parent_task_id, order: place.order } : t;
        });
        return db.tasks.filter((t) => places.some((p) => p.id === t.id)).map((t) => ({ ...t }));
      },
      js_delete_task: ({ task: sent }) => {
        db.refuse('js_delete_task', `Error deleting task ${sent.id}`);
        const gone = new Set([sent.id, ...db.tasks.filter((t) => t.parent_task_id === sent.id).map((t) => t.id)]);
        db.tasks = db.tasks.filter((t) => !gone.has(t.id));
        for (const s of db.sprints) {
          if (s.active_task_id !== null && gone.has(s.active_task_id)) {
            s.active_task_id = null;
            s.active_task_started_at = null;
            s.active_task_note = null;
          }
        }
        return null;
      },
      js_create_task: ({ selectedSprintId }) => {
        db.refuse('js_create_task', 'Error saving new task');
        return db.create('', null, selectedSprintId);
      },
      js_create_sub_task: ({ selectedSprintId, parentId }) => {
        db.refuse('js_create_sub_task', 'Error saving new task');
        return db.create('', parentId, selectedSprintId);
      },
      create_new_sprint: () => {
        db.refuse('create_new_sprint', 'Error saving new sprint');
        throw new Error('a refused sprint is never answered');
      },
      ...timerHandlers(() => db, { before: (command) => db.refuse(command, 'The timer was not changed') }),
    },
    (slot) => (slot === 'confirm' ? { value: true } : slot === 'storeGet' ? { value: null } : undefined),
  );
  bridge = new FakeBridge(responder);
  uninstall = installFakeChannel(bridge);
}

beforeEach(async () => {
  db = new FakeDatabase();
  connect();
  useMainStore.setState(initialMainState);
  render(<NoticeArea />);
  await act(() => loadSprint(null));
});

afterEach(() => uninstall());

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));

/** The window shows what the database holds: the tasks' fields, the sprint and its tracking. */
function expectShowsStored(): void {
  const state = useMainStore.getState();
  const shown = flattenTree(state.tasks)
    .map(({ children: _c, ...record }: Task & { children?: Task[] }) => record)
    .sort((a, b) => a.id - b.id);
  const stored = db.tasks.filter((t) => t.sprint_id === state.sprint?.id).sort((a, b) => a.id - b.id);
  expect(shown).toEqual(stored);
  const sprint = db.sprint(state.sprint!.id);
  expect({
    id: state.sprint?.id,
    active_task_id: state.sprint?.active_task_id,
    active_task_started_at: state.sprint?.active_task_started_at,
    active_task_note: state.sprint?.active_task_note,
  }).toEqual({
    id: sprint.id,
    active_task_id: sprint.active_task_id,
    active_task_started_at: sprint.active_task_started_at,
    active_task_note: sprint.active_task_note,
  });
  expect(state.activeTask?.id ?? null).toBe(sprint.active_task_id);
}

const node = (id: number) => shownTask(id)!;
const alerts = () => screen.queryAllByRole('alert').map((alert) => alert.textContent);

describe('a refused write leaves the main window showing what is stored', () => {
  it.each<[string, CommandName, () => unknown, string]>([
    ['a rename', 'rename_task', () => saveName(node(13), 'Renamed'), 'renaming "Review"'],
    ['an estimate', 'set_task_estimate', () => saveEstimate(node(13), '2.5'), 'setting the estimate of "Review"'],
    ['"Mark as complete"', 'set_task_completed', () => toggleCompleted(node(13)), 'marking "Review" as complete'],
    ['"Mark as blocked"', 'set_task_blocked', () => toggleBlocked(node(12)), 'marking "Draft" as blocked'],
    ['a start of another task', 'start_task', () => toggleTracking(node(13)), 'starting "Review"'],
    ['a stop from the row', 'stop_tracking', () => toggleTracking(node(12)), 'stopping "Draft"'],
    ['a stop from the bar', 'stop_tracking', () => stopTracking(), 'stopping "Draft"'],
    ['"New task"', 'js_create_task', () => newTask(), 'creating a task'],
    ['"Add Subtask"', 'js_create_sub_task', () => addSubtask(node(11)), 'adding a sub-task to "Write the plan"'],
    ['a delete', 'js_delete_task', () => deleteTaskAsked(node(11)), 'deleting "Write the plan"'],
    ['the note', 'set_tracking_note', () => saveNote('typed note'), 'setting the note of "Draft"'],
    ['"Add 15 minutes"', 'move_tracking_start', () => adjustStart(START_ADJUSTMENTS[0]), 'adding 15 minutes to the time of "Draft"'],
    ['"Remove 5 minutes"', 'move_tracking_start', () => adjustStart(START_ADJUSTMENTS[2]), 'removing 5 minutes from the time of "Draft"'],
    ['a move', 'update_task_places', () => applyDrop(moveTask(useMainStore.getState().tasks, 13, 'up')!), 'moving "Review"'],
    ['"New sprint"', 'create_new_sprint', () => newSprint(), 'creating a sprint'],
  ])('%s', async (_, command, action, context) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    db.refused.add(command);
    await act(async () => {
      await action();
    });
    await vi.waitFor(() => expect(alerts()).toContain(`Not saved: ${context}: ${BUSY}`));
    await vi.waitFor(expectShowsStored);
  });

  it('keeps a later edit of the same task when an earlier one is refused', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const responder = bridge.responder;
    // The rename is refused; the completion sent after it writes its own field and is stored.
    bridge.responder = (slot, args) => {
      if (slot === 'invoke' && args[0] === 'rename_task') return { error: `Error updating task 13: ${LOCKED}`, kind: 'busy' };
      return responder(slot, args);
    };
    act(() => saveName(node(13), 'Renamed'));
    act(() => toggleCompleted(node(13)));
    await settle();
    expect(db.tasks.find((t) => t.id === 13)).toMatchObject({ text: 'Review', is_completed: true });
    expectShowsStored();
  });

  it('says a refused start was refused and reads the sprint again when the task is gone', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const gone = node(13);
    db.tasks = db.tasks.filter((t) => t.id !== 13);
    await act(() => toggleTracking(gone));
    await settle();
    expect(alerts()).toContain('Not saved: starting "Review": The timer was not started: there is no task with id 13.');
    expect(shownTask(13)).toBeUndefined();
    expectShowsStored();
  });

  it('hides the bar after the tracked task (or its parent) is deleted', async () => {
    expect(useMainStore.getState().activeTask?.id).toBe(12);
    await act(() => deleteTaskAsked(node(11)));
    await settle();
    expect(useMainStore.getState().activeTask).toBeNull();
    expectShowsStored();
  });
});

describe('a tracking write after the terminal changed the timer', () => {
  // The terminal stopped "Draft" and started it again at 09:30: the window still shows 09:00.
  const restartedOutside = () => {
    db.sprints[0] = { ...db.sprints[0], active_task_started_at: '2026-12-14 09:30:00', active_task_note: null };
  };
  const STOPPED_AGAIN = 'the timer changed since (the timer now runs for task #12 since 2026-12-14 09:30:00).';
  it.each<[string, () => unknown, string]>([
    ['a stop from the bar', () => stopTracking(), `stopping "Draft": The timer was not stopped: ${STOPPED_AGAIN}`],
    ['a stop from the row', () => toggleTracking(node(12)), `stopping "Draft": The timer was not stopped: ${STOPPED_AGAIN}`],
    ['the note', () => saveNote('typed note'), `setting the note of "Draft": The note was not saved: ${STOPPED_AGAIN}`],
    [
      '"Add 15 minutes"',
      () => adjustStart(START_ADJUSTMENTS[0], Date.parse('2026-12-14T10:00:00Z')),
      `adding 15 minutes to the time of "Draft": The start of the timer was not moved: ${STOPPED_AGAIN}`,
    ],
  ])('%s is refused and said, and the window then shows the timer as stored', async (_, action, said) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    restartedOutside();
    const entries = db.entries.length;
    await act(async () => {
      await action();
    });
    await vi.waitFor(() => expect(alerts()).toContain(`Not saved: ${said}`));
    await vi.waitFor(expectShowsStored);
    expect(db.sprints[0]).toMatchObject({ active_task_id: 12, active_task_started_at: '2026-12-14 09:30:00', active_task_note: null });
    expect(db.entries).toHaveLength(entries);
  });

  it('a note whose old value the terminal changed is refused, not written over it', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    db.sprints[0] = { ...db.sprints[0], active_task_note: 'from the terminal' };
    await act(async () => {
      await saveNote('typed note');
    });
    await vi.waitFor(() =>
      expect(alerts()).toContain('Not saved: setting the note of "Draft": The note was not saved: the note was changed meanwhile to "from the terminal".'),
    );
    await vi.waitFor(expectShowsStored);
    expect(db.sprints[0].active_task_note).toBe('from the terminal');
  });
});

describe('tracking presses', () => {
  it('are sent one at a time, each from the answer before, and the window shows the last answer', async () => {
    // Nothing tracked: two quick starts, A then B, both pressed before any answer.
    db.sprints[0] = { ...db.sprints[0], active_task_id: null, active_task_started_at: null, active_task_note: null };
    await act(() => loadSprint(4));
    const starts = () => bridge.callsTo('invoke').filter(([, name]) => name === 'start_task');
    let first: Promise<void>;
    let second: Promise<void>;
    act(() => {
      first = toggleTracking(node(11));
      second = toggleTracking(node(13));
    });
    expect(useMainStore.getState().activeTask?.id).toBe(13);
    await act(async () => {
      await first;
      await second;
    });
    const sent = starts().map(([, , json]) => JSON.parse(json as string));
    expect(sent).toEqual([{ taskId: 11 }, { taskId: 13 }]);
    expect(db.entries.map((e) => e.task_id)).toEqual([11]);
    expectShowsStored();
    expect(useMainStore.getState().activeTask?.id).toBe(13);
  });

  it('a stop pressed before its start is answered names the start the answer reported', async () => {
    db.sprints[0] = { ...db.sprints[0], active_task_id: null, active_task_started_at: null, active_task_note: null };
    await act(() => loadSprint(4));
    await act(async () => {
      await Promise.all([toggleTracking(node(13)), toggleTracking(node(13))]);
    });
    const stops = bridge.callsTo('invoke').filter(([, name]) => name === 'stop_tracking');
    expect(stops.map(([, , json]) => JSON.parse(json as string))).toEqual([{ taskId: 13, startedAt: '2026-12-14 10:00:00' }]);
    expect(db.entries.map((e) => e.task_id)).toEqual([13]);
    expectShowsStored();
  });

  it('sends nothing for a stop whose start was refused', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    db.sprints[0] = { ...db.sprints[0], active_task_id: null, active_task_started_at: null, active_task_note: null };
    await act(() => loadSprint(4));
    db.refused.add('start_task');
    act(() => {
      void toggleTracking(node(13));
      void toggleTracking(node(13));
    });
    await settle();
    const sent = bridge.callsTo('invoke').map(([, name]) => name);
    expect(sent.filter((name) => name === 'start_task')).toHaveLength(1);
    expect(sent).not.toContain('stop_tracking');
    expectShowsStored();
  });
});

describe('the notice area', () => {
  it('dismisses a notice with its button or with Escape, and offers its action', async () => {
    const run = vi.fn();
    act(() => {
      useNotices.getState().show('alert', 'first');
      useNotices.getState().show('status', 'Task deleted', { action: { label: 'Undo', run } });
    });
    expect(screen.getByRole('status').textContent).toContain('Task deleted');
    act(() => screen.getByRole('button', { name: 'Undo' }).click());
    expect(run).toHaveBeenCalledOnce();
    expect(screen.queryByRole('status')).toBeNull();
    const dismiss = screen.getByRole('button', { name: 'Dismiss' });
    act(() => dismiss.focus());
    act(() => {
      dismiss.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('lets a confirmation go by itself and keeps a failure until dismissed', async () => {
    vi.useFakeTimers();
    try {
      act(() => {
        useNotices.getState().show('status', 'Saved');
        useNotices.getState().show('alert', 'Not saved: x: y');
      });
      act(() => {
        vi.advanceTimersByTime(60_000);
      });
      expect(useNotices.getState().notices.map((n) => n.text)).toEqual(['Not saved: x: y']);
    } finally {
      vi.useRealTimers();
    }
  });
});
