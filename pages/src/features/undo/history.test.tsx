// Undo and Redo of the main window against a small database with the core's rules: each change
// is taken back through the commands, rows come back with their ids, and a refused undo stays.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CommandError } from '../../shared/bridge/commandError';
import { NoticeArea } from '../../shared/notices/NoticeArea';
import type { CommandName } from '../../shared/bridge/contract';
import type { Sprint, Task, TimeEntry } from '../../shared/bridge/records';
import { moveTask } from '../taskList/reorder';
import { flattenTree } from '../taskList/taskTree';
import { contractResponder, FakeBridge, installFakeChannel } from '../../test/fakeBridge';
import { redo, resetHistory, undo, useHistory } from './history';
import { initialMainState, useMainStore } from '../taskList/mainStore';
import { loadSprint } from '../taskList/loadSprint';
import { useNotices } from '../../shared/notices/notices';
import { storedCopies } from '../taskList/storedCopies';
import { applyDrop, deleteTaskAsked, saveName, shownTask, toggleCompleted } from '../taskList/taskActions';
import { adjustStart, resetTrackingQueue, saveNote, stopTracking, toggleTracking } from '../tracking/trackingActions';
import { START_ADJUSTMENTS } from '../../shared/time/startAdjustment';
import { makeEntry, makeSprint, makeTask } from '../../test/records';
import { taskEditHandlers } from '../../test/taskEdits';
import { timerHandlers } from '../../test/timerCore';

vi.setConfig({ testTimeout: 20000 });

const MADE = '2026-12-14 08:00:00';

const task = (id: number, text: string, order: number, parent: number | null = null): Task =>
  makeTask({ id, sprint_id: 4, text, order, parent_task_id: parent, time_estimate_in_minutes: 60, created_at: MADE, updated_at: MADE });

const entry = (id: number, taskId: number, start: string, end: string): TimeEntry =>
  makeEntry({ id, task_id: taskId, created_at: start, ended_at: end });

class FakeDatabase {
  sprints: Sprint[] = [makeSprint({ id: 4, created_at: MADE, updated_at: MADE })];
  tasks: Task[] = [task(11, 'Plan', 0), task(12, 'Draft', 0, 11), task(13, 'Review', 1)];
  entries: TimeEntry[] = [entry(50, 11, '2026-12-14 08:00:00', '2026-12-14 08:30:00'), entry(51, 12, '2026-12-14 08:30:00', '2026-12-14 09:00:00')];
  refused = new Set<CommandName>();

  get sprint(): Sprint {
    return this.sprints[0];
  }
  set sprint(sprint: Sprint) {
    this.sprints = [sprint];
  }
  refuse(command: CommandName): void {
    if (this.refused.has(command)) throw new CommandError('busy', `Error in ${command}: database is locked`);
  }
}

let db: FakeDatabase;
// The core's current time, as a stored reading.
let clock = '2026-12-14 10:00:00';
let bridge: FakeBridge;
let uninstall: () => void;

function connect(): void {
  const responder = contractResponder(
    {
      get_sprints: () => [{ ...db.sprint }],
      js_get_latest_sprint: () => ({ ...db.sprint }),
      get_sprint: () => ({ ...db.sprint }),
      get_task: ({ taskId }) => {
        const found = db.tasks.find((t) => t.id === taskId);
        if (!found) throw new Error(`Error loading task: no task with id ${taskId}`);
        return { ...found };
      },
      js_get_tasks: () => db.tasks.map((t) => ({ ...t })),
      get_time_entries_for_sprint: () => db.entries.map((e) => ({ ...e })),
      ...taskEditHandlers(() => db.tasks, (command) => db.refuse(command)),
      update_task_places: ({ places }) => {
        db.refuse('update_task_places');
        db.tasks = db.tasks.map((t) => {
          const place = places.find((p) => p.id === t.id);
          return place ? { ...t, parent_task_id: place.parent_task_id, order: place.order } : t;
        });
        return places.map((p) => ({ ...db.tasks.find((t) => t.id === p.id)! }));
      },
      get_task_bundle: ({ taskId }) => {
        const tasks = db.tasks.filter((t) => t.id === taskId || t.parent_task_id === taskId).map((t) => ({ ...t }));
        return { tasks, time_entries: db.entries.filter((e) => tasks.some((t) => t.id === e.task_id)).map((e) => ({ ...e })) };
      },
      js_delete_task: ({ task: sent }) => {
        db.refuse('js_delete_task');
        const gone = new Set([sent.id, ...db.tasks.filter((t) => t.parent_task_id === sent.id).map((t) => t.id)]);
        db.tasks = db.tasks.filter((t) => !gone.has(t.id));
        db.entries = db.entries.filter((e) => !gone.has(e.task_id));
        if (db.sprint.active_task_id !== null && gone.has(db.sprint.active_task_id)) {
          db.sprint = { ...db.sprint, active_task_id: null, active_task_started_at: null, active_task_note: null };
        }
        return null;
      },
      restore_tasks: ({ tasks, timeEntries }) => {
        db.refuse('restore_tasks');
        for (const t of tasks) if (db.tasks.some((s) => s.id === t.id)) throw new Error(`Could not restore tasks: task ${t.id} exists already`);
        db.tasks.push(...tasks);
        db.entries.push(...timeEntries);
        return null;
      },
      ...timerHandlers(() => db, { now: () => clock, before: (command) => db.refuse(command) }),
      set_tracking: ({ from, to, removeTimeEntries, addTimeEntries }) => {
        db.refuse('set_tracking');
        if (db.sprint.active_task_id !== from.active_task_id || db.sprint.active_task_started_at !== from.active_task_started_at) {
          throw new CommandError('conflict', "Could not change the timer: the sprint's timer changed since");
        }
        db.entries = db.entries.filter((e) => !removeTimeEntries.some((r) => r.id === e.id)).concat(addTimeEntries);
        db.sprint = { ...db.sprint, active_task_id: to.active_task_id, active_task_started_at: to.active_task_started_at, active_task_note: to.active_task_note };
        return { ...db.sprint };
      },
    },
    (slot) => (slot === 'confirm' ? { value: true } : undefined),
  );
  bridge = new FakeBridge(responder);
  uninstall = installFakeChannel(bridge);
}

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));

/** Undo and redo as the page runs them, and the reads every window makes after them. */
async function press(command: () => Promise<void>): Promise<void> {
  await act(command);
  await act(() => loadSprint(4));
}

beforeEach(async () => {
  db = new FakeDatabase();
  clock = '2026-12-14 10:00:00';
  connect();
  useMainStore.setState(initialMainState);
  useNotices.getState().clear();
  storedCopies.reset();
  resetHistory();
  resetTrackingQueue();
  render(<NoticeArea />);
  await act(() => loadSprint(null));
});

afterEach(() => uninstall());

const node = (id: number) => shownTask(id)!;
const stored = (id: number) => db.tasks.find((t) => t.id === id);
const commandsSent = () => bridge.callsTo('invoke').map((args) => args[1]);

describe('undo and redo of the main window', () => {
  it('takes a rename and a mark back in turn, and does them again', async () => {
    saveName(node(13), 'Review it');
    await settle();
    toggleCompleted(node(13));
    await settle();
    expect(useHistory.getState().done.map((c) => c.label)).toEqual(['Rename "Review"', 'Mark "Review it" as complete']);

    await press(undo);
    expect(stored(13)).toMatchObject({ text: 'Review it', is_completed: false });
    await press(undo);
    expect(stored(13)).toMatchObject({ text: 'Review', is_completed: false });
    expect(node(13).text).toBe('Review');
    await press(redo);
    expect(stored(13)?.text).toBe('Review it');
    expect(useHistory.getState().undone.map((c) => c.label)).toEqual(['Mark "Review it" as complete']);
    // The menu names what comes next.
    expect(bridge.callsTo('setEditMenu').at(-1)).toEqual(['Undo Rename "Review"', 'Redo Mark "Review it" as complete']);
  });

  it('takes back only the field the change changed: another stored since stays', async () => {
    saveName(node(13), 'Review it');
    await settle();
    db.tasks = db.tasks.map((t) => (t.id === 13 ? { ...t, time_estimate_in_minutes: 240 } : t));
    await press(undo);
    expect(stored(13)).toMatchObject({ text: 'Review', time_estimate_in_minutes: 240 });
  });

  it('refuses to take back a rename once the name was changed elsewhere, and keeps that name', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    saveName(node(13), 'Review it');
    await settle();
    // The terminal renames it again.
    db.tasks = db.tasks.map((t) => (t.id === 13 ? { ...t, text: 'Reviewed elsewhere' } : t));
    await press(undo);
    expect(screen.getByRole('alert').textContent).toContain('Not undone: Rename "Review": ');
    expect(screen.getByRole('alert').textContent).toContain('changed elsewhere since');
    expect(stored(13)?.text).toBe('Reviewed elsewhere');
    expect(useHistory.getState().done).toHaveLength(1);
  });

  it('puts a moved task back in its place', async () => {
    const arrangement = moveTask(useMainStore.getState().tasks, 13, 'up')!;
    await act(() => applyDrop(arrangement));
    expect(stored(13)?.order).toBe(0);
    await press(undo);
    expect([stored(11)?.order, stored(13)?.order]).toEqual([0, 1]);
    expect(useMainStore.getState().tasks.map((t) => t.id)).toEqual([11, 13]);
  });

  it('brings a deleted task back from its notice with its sub-tasks, entries and ids', async () => {
    const before = { tasks: structuredClone(db.tasks), entries: structuredClone(db.entries) };
    await act(() => deleteTaskAsked(node(11)));
    expect(db.tasks.map((t) => t.id)).toEqual([13]);
    const notice = await screen.findByRole('status');
    expect(notice.textContent).toContain('Deleted "Plan".');
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    await settle();
    await act(() => loadSprint(4));
    const byId = (a: { id: number }, b: { id: number }) => a.id - b.id;
    expect([...db.tasks].sort(byId)).toEqual([...before.tasks].sort(byId));
    expect([...db.entries].sort(byId)).toEqual([...before.entries].sort(byId));
    expect(flattenTree(useMainStore.getState().tasks).map((t) => t.id).sort()).toEqual([11, 12, 13]);
    expect(useMainStore.getState().timeEntries.map((e) => e.id).sort()).toEqual([50, 51]);
    // Every window reads again, so the task and report windows agree.
    expect(bridge.callsTo('emitEvent').map((args) => args[0])).toContain('database:changed');
    await press(redo);
    expect(db.tasks.map((t) => t.id)).toEqual([13]);
  });

  it('starts the timer a delete stopped again when the delete is undone', async () => {
    await act(() => toggleTracking(node(12)));
    expect(db.sprint.active_task_id).toBe(12);
    // The fake's delete stops the timer of a deleted task, as the core's does.
    await act(() => deleteTaskAsked(node(11)));
    expect(db.sprint.active_task_id).toBeNull();
    await press(undo);
    expect(db.sprint).toMatchObject({ active_task_id: 12, active_task_started_at: '2026-12-14 10:00:00' });
    expect(useMainStore.getState().activeTask?.id).toBe(12);
  });

  it('keeps a refused undo to try again, and says so', async () => {
    saveName(node(13), 'Review it');
    await settle();
    db.refused.add('rename_task');
    await press(undo);
    expect(screen.getByRole('alert').textContent).toContain('Not undone: Rename "Review": another program was writing to the database; try again in a moment');
    expect(useHistory.getState().done).toHaveLength(1);
    db.refused.clear();
    await press(undo);
    expect(stored(13)?.text).toBe('Review');
    expect(useHistory.getState().done).toHaveLength(0);
  });

  it('takes back a start without keeping an entry, and a stop by tracking on from its first start', async () => {
    await act(() => toggleTracking(node(13)));
    expect(db.sprint.active_task_id).toBe(13);
    await press(undo);
    expect(db.sprint.active_task_id).toBeNull();
    expect(db.entries).toHaveLength(2);

    await press(redo);
    expect(db.sprint).toMatchObject({ active_task_id: 13, active_task_started_at: '2026-12-14 10:00:00' });
    await act(() => saveNote('notes'));
    await act(() => stopTracking());
    const closed = db.entries.at(-1)!;
    expect(closed).toMatchObject({ task_id: 13, note: 'notes' });
    await press(undo);
    expect(db.sprint).toMatchObject({ active_task_id: 13, active_task_started_at: '2026-12-14 10:00:00', active_task_note: 'notes' });
    expect(db.entries.some((e) => e.id === closed.id)).toBe(false);
    expect(useMainStore.getState().activeTask?.id).toBe(13);
    await press(redo);
    expect(db.sprint.active_task_id).toBeNull();
    expect(db.entries.at(-1)).toEqual(closed);
    expect(commandsSent().filter((c) => c === 'set_tracking')).toHaveLength(4);
  });

  it('refuses to take back a start when the timer was changed elsewhere since', async () => {
    await act(() => toggleTracking(node(13)));
    db.sprint = { ...db.sprint, active_task_id: 11, active_task_started_at: '2026-12-14 10:30:00' };
    await press(undo);
    expect(screen.getByRole('alert').textContent).toContain("Not undone: Start \"Review\": Could not change the timer: the sprint's timer changed since");
    expect(db.sprint.active_task_id).toBe(11);
  });

  // The terminal stopped the task at 10:20 and started it again: the same task, another start.
  const stoppedAndRestartedOutside = () => {
    db.entries.push({ ...entry(90, 13, '2026-12-14 10:00:00', '2026-12-14 10:20:00'), note: db.sprint.active_task_note });
    db.sprint = { ...db.sprint, active_task_started_at: '2026-12-14 10:20:00', active_task_note: null };
    clock = '2026-12-14 10:30:00';
  };
  it.each<[string, () => Promise<unknown>, string]>([
    ['the bar\'s note', () => saveNote('notes'), 'Not undone: Note of "Review": The note was not saved: the timer changed since'],
    [
      'the bar\'s "Add 5 minutes"',
      () => adjustStart(START_ADJUSTMENTS[1], Date.parse('2026-12-14T10:00:00Z')),
      'Not undone: Add 5 minutes to the time of "Review": The start of the timer was not moved: the timer changed since',
    ],
  ])('refuses to take back %s once the terminal stopped and restarted the task, and keeps the new start', async (_, change, said) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await act(() => toggleTracking(node(13)));
    await act(async () => {
      await change();
    });
    stoppedAndRestartedOutside();
    await press(undo);
    expect(screen.getByRole('alert').textContent).toContain(said);
    expect(db.sprint).toMatchObject({ active_task_id: 13, active_task_started_at: '2026-12-14 10:20:00', active_task_note: null });
    // The next stop records 10:20 to 10:30 once, beside the terminal's entry: no time twice.
    await act(() => stopTracking());
    expect(db.entries.filter((e) => e.task_id === 13).map((e) => [e.created_at, e.ended_at])).toEqual([
      ['2026-12-14 10:00:00', '2026-12-14 10:20:00'],
      ['2026-12-14 10:20:00', '2026-12-14 10:30:00'],
    ]);
  });

  it('takes the bar\'s note back while the same timer runs', async () => {
    await act(() => toggleTracking(node(13)));
    await act(async () => {
      await saveNote('notes');
    });
    expect(db.sprint.active_task_note).toBe('notes');
    await press(undo);
    expect(db.sprint).toMatchObject({ active_task_id: 13, active_task_started_at: '2026-12-14 10:00:00', active_task_note: null });
    await press(redo);
    expect(db.sprint.active_task_note).toBe('notes');
  });
});
