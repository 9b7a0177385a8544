// The page side of the contract with the core: every command with its argument object and its
// result, and every event with its payload. `invoke`, `listen` and `emit` are checked against
// these maps, so a misspelt name or a wrong argument key does not compile. The core's own table
// (core/src/dispatch.cpp) is held against this one by contract.test.ts.
import {
  emit as emitUntyped,
  invoke as invokeUntyped,
  listen as listenUntyped,
  type EventHandler,
  type Unlisten,
} from './bridge';
import type { Sprint, Task, TaskBundle, TaskNode, TaskPlace, TimeEntry, TimerChange } from './records';

/** A sprint over whole London days, "yyyy-MM-dd"; the core works out the UTC bounds. */
export interface ReportRangeArgs {
  sprintId: number;
  fromDay: string;
  toDay: string;
}

/** A sub-card's figures: `seconds` for its own pill, `minutes` (whole, per entry) for its card. */
export interface ReportSubtaskTotals {
  task_id: number;
  text: string;
  seconds: number;
  minutes: number;
  entry_count: number;
}

/** A card's figures, added up by the core by the window's rules. */
export interface ReportCardTotals {
  task_id: number;
  text: string;
  time_estimate_in_minutes: number;
  /** Its own entries to the second. */
  seconds: number;
  entry_count: number;
  /** Own seconds plus the sub-tasks' seconds, as their pills count them: what "Total:" shows. */
  total_seconds: number;
  subtasks: ReportSubtaskTotals[];
}

export interface ReportDayTotal {
  day: string;
  seconds: number;
  entry_count: number;
}

export interface ReportCards {
  /** The cards' totals as shown (whole minutes), added up. */
  total_seconds: number;
  entry_count: number;
  /** Days with time only, in order. */
  days: ReportDayTotal[];
  cards: ReportCardTotals[];
}

export interface ReportTimesheetRow {
  /** A card's task. */
  task_id: number;
  days: ReportDayTotal[];
}

export interface ReportEntriesPage {
  entries: TimeEntry[];
  has_more: boolean;
}

export type ReportTextFormat = 'tsv' | 'csv' | 'json';

/** A command without arguments is called with no object. */
type NoArgs = undefined;

export interface Commands {
  js_get_latest_sprint: { args: NoArgs; result: Sprint };
  get_sprint: { args: { sprintId: number }; result: Sprint };
  get_sprints: { args: NoArgs; result: Sprint[] };
  create_new_sprint: { args: NoArgs; result: Sprint | null };
  js_update_sprint: { args: { sprint: Sprint }; result: null };
  get_task: { args: { taskId: number }; result: Task };
  js_get_tasks: { args: { sprintId: number }; result: Task[] };
  js_create_task: { args: { selectedSprintId: number }; result: Task };
  js_create_sub_task: { args: { selectedSprintId: number; parentId: number }; result: Task };
  js_update_task: { args: { task: Task | TaskNode }; result: null };
  /**
   * One field of one task, as the user changed it; answers the task as stored. With the old value
   * expected (an undo), refused as a conflict when the stored value is no longer that one.
   */
  rename_task: { args: { taskId: number; text: string; expectedText?: string | null }; result: Task };
  set_task_estimate: { args: { taskId: number; minutes: number; expectedMinutes?: number | null }; result: Task };
  set_task_completed: { args: { taskId: number; completed: boolean; expectedCompleted?: boolean | null }; result: Task };
  set_task_blocked: { args: { taskId: number; blocked: boolean; expectedBlocked?: boolean | null }; result: Task };
  js_delete_task: { args: { task: Task | TaskNode }; result: null };
  /** One move stored in one transaction; answers the moved tasks as stored, in the order sent. */
  update_task_places: { args: { places: TaskPlace[] }; result: Task[] };
  js_toggle_active_task: {
    args: { previousTask: Task | TaskNode | null; newTask: Task | TaskNode | null; sprint: Sprint };
    result: [Sprint, TimeEntry | null];
  };
  /**
   * The timer's intents. Each names the timer it expects (its task and start) and is refused as
   * a conflict when the stored timer is another. A start closes whatever runs, in any sprint, and
   * answers each sprint it changed, the started one last.
   */
  start_task: { args: { taskId: number }; result: TimerChange[] };
  /** Stops the timer into an entry, with `note` when given (else the stored note). */
  stop_tracking: { args: { taskId: number; startedAt: string; note: string | null }; result: TimerChange };
  /** The time away from `idleSince` on is dropped (no entry when nothing is left); `carryOn` tracks on from now. */
  discard_idle_time: {
    args: { taskId: number; startedAt: string; idleSince: string; carryOn: boolean };
    result: TimerChange;
  };
  /** The running timer's note, refused when the stored note is no longer `oldNote`. */
  set_tracking_note: { args: { taskId: number; startedAt: string; oldNote: string | null; note: string | null }; result: Sprint };
  /** The running timer's start, moved (never later than now). */
  move_tracking_start: { args: { taskId: number; startedAt: string; newStart: string }; result: Sprint };
  get_time_entries_for_task: { args: { selectedTaskId: number }; result: TimeEntry[] };
  get_time_entries_for_sprint: { args: { selectedSprintId: number }; result: TimeEntry[] };
  get_time_entries_for_sprint_between_time: {
    args: { selectedSprintId: number; startDate: string; endDate: string };
    result: TimeEntry[];
  };
  update_time_entry: { args: { timeEntry: TimeEntry }; result: null };
  /**
   * The task window's correction: the fields that differ from `expected` are written; refused
   * (kind "conflict") when the stored entry no longer holds them, or ("invalid") when the times
   * break the entry rules. Answers the entry as stored.
   */
  edit_time_entry: { args: { expected: TimeEntry; timeEntry: TimeEntry }; result: TimeEntry };
  /** A forgotten entry added by hand; answers it as stored. */
  add_time_entry: { args: { taskId: number; createdAt: string; endedAt: string; note: string | null }; result: TimeEntry };
  delete_time_entry: { args: { timeEntryId: number }; result: null };
  get_report: {
    args: { sprintId: number; startedAt: string; endedAt: string };
    result: [TimeEntry[], Task[]];
  };
  /** The task, its sub-tasks (parents first) and their entries: what a delete takes with it. */
  get_task_bundle: { args: { taskId: number }; result: TaskBundle };
  /** Puts deleted rows back with their own ids, all or nothing; rejects when an id is taken. */
  restore_tasks: { args: { tasks: Task[]; timeEntries: TimeEntry[] }; result: null };
  /**
   * A sprint's timer taken from the stored state `from` to `to`, with the entries a start or stop
   * closed removed or put back, in one transaction; answers the sprint as stored. Refused, with
   * nothing stored, when the timer or an entry is not as `from` left it.
   */
  set_tracking: {
    args: { from: Sprint; to: Sprint; removeTimeEntries: TimeEntry[]; addTimeEntries: TimeEntry[] };
    result: Sprint;
  };
  /** The sprint's tasks with entries, the most recently tracked first (the tray's Start items). */
  get_recent_tasks: { args: { sprintId: number; limit: number }; result: Task[] };
  get_report_cards: { args: ReportRangeArgs; result: ReportCards };
  get_report_timesheet: { args: ReportRangeArgs; result: ReportTimesheetRow[] };
  get_report_entries: {
    args: ReportRangeArgs & { taskId: number | null; offset: number; limit: number };
    result: ReportEntriesPage;
  };
  get_report_text: { args: ReportRangeArgs & { format: ReportTextFormat }; result: string };
  /** Served by the shell rather than the core. */
  open_window: { args: { url: string }; result: null };
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]['args'];
export type CommandResult<K extends CommandName> = Commands[K]['result'];

/** Commands the shell serves itself; every other name must be in the core's table. */
export const SHELL_COMMANDS = ['open_window'] as const satisfies readonly CommandName[];

/**
 * Every command name, as a value (tests and diagnostics need the list; the compiler checks
 * that it names exactly the keys of `Commands`).
 */
export const COMMAND_ARG_KEYS = {
  js_get_latest_sprint: [],
  get_sprint: ['sprintId'],
  get_sprints: [],
  create_new_sprint: [],
  js_update_sprint: ['sprint'],
  get_task: ['taskId'],
  js_get_tasks: ['sprintId'],
  js_create_task: ['selectedSprintId'],
  js_create_sub_task: ['selectedSprintId', 'parentId'],
  js_update_task: ['task'],
  rename_task: ['taskId', 'text', 'expectedText'],
  set_task_estimate: ['taskId', 'minutes', 'expectedMinutes'],
  set_task_completed: ['taskId', 'completed', 'expectedCompleted'],
  set_task_blocked: ['taskId', 'blocked', 'expectedBlocked'],
  js_delete_task: ['task'],
  update_task_places: ['places'],
  js_toggle_active_task: ['previousTask', 'newTask', 'sprint'],
  start_task: ['taskId'],
  stop_tracking: ['taskId', 'startedAt', 'note'],
  discard_idle_time: ['taskId', 'startedAt', 'idleSince', 'carryOn'],
  set_tracking_note: ['taskId', 'startedAt', 'oldNote', 'note'],
  move_tracking_start: ['taskId', 'startedAt', 'newStart'],
  get_time_entries_for_task: ['selectedTaskId'],
  get_time_entries_for_sprint: ['selectedSprintId'],
  get_time_entries_for_sprint_between_time: ['selectedSprintId', 'startDate', 'endDate'],
  update_time_entry: ['timeEntry'],
  edit_time_entry: ['expected', 'timeEntry'],
  add_time_entry: ['taskId', 'createdAt', 'endedAt', 'note'],
  delete_time_entry: ['timeEntryId'],
  get_report: ['sprintId', 'startedAt', 'endedAt'],
  get_task_bundle: ['taskId'],
  restore_tasks: ['tasks', 'timeEntries'],
  set_tracking: ['from', 'to', 'removeTimeEntries', 'addTimeEntries'],
  get_recent_tasks: ['sprintId', 'limit'],
  get_report_cards: ['sprintId', 'fromDay', 'toDay'],
  get_report_timesheet: ['sprintId', 'fromDay', 'toDay'],
  get_report_entries: ['sprintId', 'fromDay', 'toDay', 'taskId', 'offset', 'limit'],
  get_report_text: ['sprintId', 'fromDay', 'toDay', 'format'],
  open_window: ['url'],
} as const satisfies { [K in CommandName]: readonly (CommandArgs<K> extends undefined ? never : keyof CommandArgs<K>)[] };

/** "time-entries:update" after a time or date edit carries the record as sent. */
export interface TimeEntryEdited {
  te: TimeEntry;
  sprintId: number;
}

/** "time-entries:update" after a note edit carries the record as it was before the edit. */
export interface TimeEntryNoteEdited {
  entry: TimeEntry;
  sprintId: number;
}

export interface Events {
  'task:new': null;
  'task:find': null;
  /** An absent or zero id means the latest sprint. */
  'sprint:load': { sprintId?: number | null } | null;
  'time-entries:update': TimeEntryEdited | TimeEntryNoteEdited;
  'time-entries:remove': { timeEntry: number; sprintId: number };
  'app:reload': Record<string, never>;
  /** From the shell every few seconds: how long the session has had no input. */
  'session:idle': { idleSeconds: number };
  /** Another process (quenlark-cli, a second instance) or an import changed the database. */
  'database:changed': null;
  /** A task's fields as stored after a change made in the main window (its name, for one). */
  'task:update': { task: Task };
  /** Tasks deleted from the main window: a task with its sub-tasks. */
  'task:remove': { taskIds: number[] };
  /** The Edit menu's Undo and Redo, sent by the shell to the window they were chosen in. */
  'edit:undo': null;
  'edit:redo': null;
}

export type EventName = keyof Events;

export const EVENT_NAMES = [
  'task:new',
  'task:find',
  'sprint:load',
  'time-entries:update',
  'time-entries:remove',
  'app:reload',
  'session:idle',
  'database:changed',
  'task:update',
  'task:remove',
  'edit:undo',
  'edit:redo',
] as const satisfies readonly EventName[];

/** Calls a command; resolves with its result or rejects with the core's text. */
export function invoke<K extends CommandName>(
  ...[name, args]: CommandArgs<K> extends undefined ? [name: K] : [name: K, args: CommandArgs<K>]
): Promise<CommandResult<K>> {
  return invokeUntyped<CommandResult<K>>(name, args as Record<string, unknown> | undefined);
}

/** Subscribes to an event from the core or any window; resolves once subscribed. */
export function listen<K extends EventName>(name: K, handler: EventHandler<Events[K]>): Promise<Unlisten> {
  return listenUntyped<Events[K]>(name, handler);
}

/** Sends an event to every window, this one included. */
export function emit<K extends EventName>(name: K, payload: Events[K]): Promise<void> {
  return emitUntyped(name, payload);
}
