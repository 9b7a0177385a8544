// What Undo and Redo know: each change the user made, as the writes that take it back and do it
// again. Both are built from rows as the database stored them (the copy before the write and the
// answer or record after it), never from what the page drew, so an undo puts back what was stored.
import { EDITED_TASK_FIELDS } from '../taskList/rollback';
import type { Sprint, Task, TaskBundle, TaskPlace, TimeEntry, TimerChange } from '../../shared/bridge/records';
import { expectedTimer, trackedTaskId, type ExpectedTimer } from '../tracking/trackingPress';

/** A task's fields that a row edits. */
export type TaskFields = Pick<Task, (typeof EDITED_TASK_FIELDS)[number]>;

/** One write of an undo or a redo; each is one command. */
export type Step =
  /**
   * The fields the change changed, each written by its own command, expecting the value the change
   * left stored (`expected`): refused when another window or the terminal changed it since.
   */
  | { kind: 'task'; id: number; fields: Partial<TaskFields>; expected: Partial<TaskFields> }
  /** `update_task_places`. */
  | { kind: 'places'; places: TaskPlace[] }
  /** `restore_tasks`: a deleted task back with its sub-tasks and entries, ids and all. */
  | { kind: 'restoreTasks'; bundle: TaskBundle }
  /** `js_delete_task`. */
  | { kind: 'deleteTask'; task: Task }
  /** `set_tracking`: the timer from one stored state to another, with the entries it closed. */
  | { kind: 'tracking'; from: Sprint; to: Sprint; remove: TimeEntry[]; add: TimeEntry[] }
  /**
   * `set_tracking_note`: the bar's note back to `note`, only while the timer is still the one it was
   * written for (task and start) and its note is still `oldNote`.
   */
  | { kind: 'timerNote'; expected: ExpectedTimer; oldNote: string | null; note: string | null }
  /** `move_tracking_start`: the bar's start back to `newStart`, only while the timer is `expected`. */
  | { kind: 'timerStart'; expected: ExpectedTimer; newStart: string }
  /** `edit_time_entry`: the entry back to `entry`, refused when it is no longer `expected`. */
  | { kind: 'entry'; expected: TimeEntry; entry: TimeEntry }
  /** `restore_tasks` with entries only: deleted entries back with their ids. */
  | { kind: 'restoreEntries'; entries: TimeEntry[] }
  /** `delete_time_entry`. */
  | { kind: 'deleteEntry'; entry: TimeEntry };

/** One change of the user's: its name in the menu and the notices, and the writes each way. */
export interface Change {
  label: string;
  undo: Step[];
  redo: Step[];
}

export interface History {
  /** Changes that can be undone, the latest last. */
  done: readonly Change[];
  /** Changes undone that can be done again, the latest undone last. */
  undone: readonly Change[];
}

export const EMPTY_HISTORY: History = { done: [], undone: [] };

/** The oldest changes go beyond this many: a long day does not keep every row it touched. */
export const HISTORY_LIMIT = 100;

/** A new change: it can be undone, and what was undone before it can no longer be redone. */
export function recorded(history: History, change: Change, limit = HISTORY_LIMIT): History {
  const done = [...history.done, change];
  return { done: done.slice(Math.max(0, done.length - limit)), undone: [] };
}

export const nextUndo = (history: History): Change | null => history.done.at(-1) ?? null;
export const nextRedo = (history: History): Change | null => history.undone.at(-1) ?? null;

/** After `change` was undone: it moves to the redo side. A change not in the list stays out. */
export function afterUndo(history: History, change: Change): History {
  if (!history.done.includes(change)) return history;
  return { done: history.done.filter((c) => c !== change), undone: [...history.undone, change] };
}

/** After `change` was done again: it moves back to the undo side. */
export function afterRedo(history: History, change: Change, limit = HISTORY_LIMIT): History {
  if (!history.undone.includes(change)) return history;
  const done = [...history.done, change];
  return { done: done.slice(Math.max(0, done.length - limit)), undone: history.undone.filter((c) => c !== change) };
}

/** "Undo Rename "Plan"" for the menu, or null when there is nothing to undo. */
export const undoTitle = (history: History): string | null => {
  const change = nextUndo(history);
  return change ? `Undo ${change.label}` : null;
};
export const redoTitle = (history: History): string | null => {
  const change = nextRedo(history);
  return change ? `Redo ${change.label}` : null;
};

const quoted = (text: string) => `"${text}"`;

/** The edited fields of `task` that differ in `other`: an undo leaves the others as they are now. */
function changedFields(task: Task, other: Task): Partial<TaskFields> {
  const fields: Partial<TaskFields> = {};
  for (const field of EDITED_TASK_FIELDS) {
    if (task[field] !== other[field]) Object.assign(fields, { [field]: task[field] });
  }
  return fields;
}

/** What an edit of a task's fields was, by the fields that differ (null: nothing changed). */
export function taskEditLabel(before: Task, after: Task): string | null {
  const name = quoted(before.text);
  if (before.text !== after.text) return `Rename ${name}`;
  if (before.time_estimate_in_minutes !== after.time_estimate_in_minutes) return `Estimate of ${name}`;
  if (before.is_completed !== after.is_completed) return `Mark ${name} as ${after.is_completed ? 'complete' : 'incomplete'}`;
  if (before.is_blocked !== after.is_blocked) return `Mark ${name} as ${after.is_blocked ? 'blocked' : 'unblocked'}`;
  return null;
}

/** A task's fields stored as `after` where they were `before`; null when nothing changed. */
export function taskEdited(before: Task, after: Task): Change | null {
  const label = taskEditLabel(before, after);
  if (label === null) return null;
  return {
    label,
    undo: [{ kind: 'task', id: before.id, fields: changedFields(before, after), expected: changedFields(after, before) }],
    redo: [{ kind: 'task', id: after.id, fields: changedFields(after, before), expected: changedFields(before, after) }],
  };
}

/** A move: the places the moved tasks held before it and the places stored by it. */
export function tasksMoved(name: string, before: readonly TaskPlace[], after: readonly TaskPlace[]): Change | null {
  const changed = after.filter((place) => {
    const was = before.find((b) => b.id === place.id);
    return !was || was.parent_task_id !== place.parent_task_id || was.order !== place.order;
  });
  if (changed.length === 0 || before.length !== after.length) return null;
  return { label: `Move ${name}`, undo: [{ kind: 'places', places: [...before] }], redo: [{ kind: 'places', places: [...after] }] };
}

/**
 * A delete of a task, with what it took: its sub-tasks and entries as read just before, and the
 * timer when it ran for one of them (the delete stops it without an entry; undone, it runs on).
 */
export function taskDeleted(bundle: TaskBundle, timer: Sprint | null = null): Change | null {
  const task = bundle.tasks[0];
  if (!task) return null;
  const undo: Step[] = [{ kind: 'restoreTasks', bundle }];
  const running = trackedTaskId(timer);
  if (timer && running !== null && bundle.tasks.some((t) => t.id === running)) {
    const stopped = { ...timer, active_task_id: null, active_task_started_at: null, active_task_note: null };
    undo.push({ kind: 'tracking', from: stopped, to: timer, remove: [], add: [] });
  }
  return { label: `Delete ${quoted(task.text)}`, undo, redo: [{ kind: 'deleteTask', task }] };
}

const stopOrStart = (before: Sprint, after: Sprint, names: (id: number) => string): string => {
  const was = trackedTaskId(before);
  const is = trackedTaskId(after);
  return is === null ? `Stop ${quoted(names(was ?? 0))}` : was === null ? `Start ${quoted(names(is))}` : `Switch to ${quoted(names(is))}`;
};

/**
 * One sprint's timer changed by a tracking command, as the core answered it: the sprint as stored
 * before and after, and the entry it closed. Undone, the timer is as before and the entry goes (a
 * stop taken back tracks on from the first start); done again, the same entry comes back with its
 * id. Nothing changed (a start of the task already running) is no change.
 */
export function timerChanged({ before, after, closed }: TimerChange, names: (id: number) => string): Change | null {
  if (trackedTaskId(before) === trackedTaskId(after) && before.active_task_started_at === after.active_task_started_at && !closed) {
    return null;
  }
  const entries = closed ? [closed] : [];
  return {
    label: stopOrStart(before, after, names),
    undo: [{ kind: 'tracking', from: after, to: before, remove: entries, add: [] }],
    redo: [{ kind: 'tracking', from: before, to: after, remove: [], add: entries }],
  };
}

/** Several changes made by one press (a start that first stopped another sprint's timer). */
export function together(label: string, changes: readonly (Change | null)[]): Change | null {
  const kept = changes.filter((c): c is Change => c !== null);
  if (kept.length === 0) return null;
  if (kept.length === 1) return { ...kept[0], label };
  return {
    label,
    undo: [...kept].reverse().flatMap((c) => c.undo),
    redo: kept.flatMap((c) => c.redo),
  };
}

/** The writes that take the bar's note and start from `from` to `to`, each naming the timer it expects. */
function timerFieldSteps(from: Sprint, to: Sprint): Step[] {
  const timer = expectedTimer(from);
  if (!timer || trackedTaskId(to) !== timer.taskId || !to.active_task_started_at) return [];
  const steps: Step[] = [];
  if (from.active_task_started_at !== to.active_task_started_at) {
    steps.push({ kind: 'timerStart', expected: timer, newStart: to.active_task_started_at });
  }
  if ((from.active_task_note ?? '') !== (to.active_task_note ?? '')) {
    // Written after the start was moved, so it names the start as it then is.
    const moved = { taskId: timer.taskId, startedAt: to.active_task_started_at };
    steps.push({ kind: 'timerNote', expected: moved, oldNote: from.active_task_note, note: to.active_task_note });
  }
  return steps;
}

/**
 * The bar's note or start, stored as `after` where it was `before`. Undone or done again, it is
 * refused once the timer is no longer the one it was written for: the terminal stopped it and
 * started the task again, or it runs for another task.
 */
export function sprintEdited(label: string, before: Sprint, after: Sprint): Change | null {
  const undo = timerFieldSteps(after, before);
  const redo = timerFieldSteps(before, after);
  if (undo.length === 0 || redo.length === 0) return null;
  return { label, undo, redo };
}

/** What an edit of an entry was, by the fields that differ. */
export function entryEditLabel(before: TimeEntry, after: TimeEntry): string | null {
  if ((before.note ?? '') !== (after.note ?? '')) return 'Entry note';
  const startMoved = before.created_at !== after.created_at;
  const endMoved = before.ended_at !== after.ended_at;
  if (startMoved && endMoved) return before.created_at.slice(0, 10) !== after.created_at.slice(0, 10) ? 'Entry day' : 'Entry times';
  if (startMoved) return 'Entry start';
  if (endMoved) return 'Entry end';
  return null;
}

/** An entry stored as `after` where it was `before`. */
export function entryEdited(before: TimeEntry, after: TimeEntry): Change | null {
  const label = entryEditLabel(before, after);
  if (label === null) return null;
  return {
    label,
    undo: [{ kind: 'entry', expected: after, entry: before }],
    redo: [{ kind: 'entry', expected: before, entry: after }],
  };
}

/** An entry added by hand: undone, it is deleted; done again, it comes back with its id. */
export const entryAdded = (entry: TimeEntry): Change => ({
  label: 'Add entry',
  undo: [{ kind: 'deleteEntry', entry }],
  redo: [{ kind: 'restoreEntries', entries: [entry] }],
});

/** A deleted entry: undone, it comes back with its id. */
export const entryDeleted = (entry: TimeEntry): Change => ({
  label: 'Delete entry',
  undo: [{ kind: 'restoreEntries', entries: [entry] }],
  redo: [{ kind: 'deleteEntry', entry }],
});
