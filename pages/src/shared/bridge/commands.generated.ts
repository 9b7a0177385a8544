// Generated from the core's command table (build/command_table.json) by shared/bridge/contractSource.ts:
// do not edit. `npm run contract` writes it again; contract.test.ts fails while it differs.

/** A London calendar day, written "yyyy-MM-dd". */
export type Day = string;

export interface Sprint {
  id: number;
  is_current: boolean;
  active_task_id: number | null;
  active_task_started_at: string | null;
  active_task_note: string | null;
  created_at: string;
  updated_at: string;
}

export interface Task {
  id: number;
  sprint_id: number;
  parent_task_id: number | null;
  text: string;
  order: number;
  is_completed: boolean;
  is_blocked: boolean;
  time_spent_in_minutes: number;
  time_estimate_in_minutes: number;
  created_at: string;
  updated_at: string;
}

export interface TimeEntry {
  id: number;
  task_id: number;
  note: string | null;
  created_at: string;
  ended_at: string;
  updated_at: string;
}

export interface TaskPlace {
  id: number;
  parent_task_id: number | null;
  order: number;
}

export interface TaskBundle {
  tasks: Task[];
  time_entries: TimeEntry[];
}

export interface TimerChange {
  before: Sprint;
  after: Sprint;
  closed: TimeEntry | null;
}

export interface ReportDayTotal {
  day: string;
  seconds: number;
  entry_count: number;
}

export interface ReportSubtaskTotals {
  task_id: number;
  text: string;
  seconds: number;
  minutes: number;
  entry_count: number;
}

export interface ReportCardTotals {
  task_id: number;
  text: string;
  time_estimate_in_minutes: number;
  seconds: number;
  entry_count: number;
  total_seconds: number;
  subtasks: ReportSubtaskTotals[];
}

export interface ReportCards {
  total_seconds: number;
  entry_count: number;
  days: ReportDayTotal[];
  cards: ReportCardTotals[];
}

export interface ReportTimesheetRow {
  task_id: number;
  days: ReportDayTotal[];
}

export interface ReportEntriesPage {
  entries: TimeEntry[];
  has_more: boolean;
}

export interface DeviceSeen {
  device: string;
  name: string;
  this_device: boolean;
  last_change_at: string | null;
  last_seq: number | null;
}

export interface FileProblem {
  device: string;
  file: string;
  problem: string;
}

export interface SyncStatus {
  on: boolean;
  folder: string;
  device: string;
  device_name: string;
  devices: DeviceSeen[];
  problems: FileProblem[];
  row_problems: string[];
  folder_problem: string | null;
  unexported_changes: number;
  waiting_rows: number;
}

/** Every command the core serves: its argument object (none: called without one) and its result. */
export interface CoreCommands {
  js_get_latest_sprint: { args: undefined; result: Sprint };
  get_sprint: { args: { sprintId: number }; result: Sprint };
  get_sprints: { args: undefined; result: Sprint[] };
  create_new_sprint: { args: undefined; result: Sprint };
  js_update_sprint: { args: { sprint: Sprint }; result: null };
  get_task: { args: { taskId: number }; result: Task };
  js_get_tasks: { args: { sprintId: number }; result: Task[] };
  js_create_task: { args: { selectedSprintId: number }; result: Task };
  js_create_sub_task: { args: { selectedSprintId: number; parentId: number }; result: Task };
  js_update_task: { args: { task: Task }; result: null };
  rename_task: { args: { taskId: number; text: string; expectedText?: string | null }; result: Task };
  set_task_estimate: { args: { taskId: number; minutes: number; expectedMinutes?: number | null }; result: Task };
  set_task_completed: { args: { taskId: number; completed: boolean; expectedCompleted?: boolean | null }; result: Task };
  set_task_blocked: { args: { taskId: number; blocked: boolean; expectedBlocked?: boolean | null }; result: Task };
  update_task_places: { args: { places: TaskPlace[] }; result: Task[] };
  js_delete_task: { args: { task: Task }; result: null };
  js_toggle_active_task: { args: { previousTask?: Task | null; newTask?: Task | null; sprint: Sprint }; result: [Sprint, TimeEntry | null] };
  start_task: { args: { taskId: number }; result: TimerChange[] };
  stop_tracking: { args: { taskId: number; startedAt: string; note?: string | null }; result: TimerChange };
  discard_idle_time: { args: { taskId: number; startedAt: string; idleSince: string; carryOn: boolean }; result: TimerChange };
  set_tracking_note: { args: { taskId: number; startedAt: string; oldNote?: string | null; note?: string | null }; result: Sprint };
  move_tracking_start: { args: { taskId: number; startedAt: string; newStart: string }; result: Sprint };
  get_time_entries_for_task: { args: { selectedTaskId: number }; result: TimeEntry[] };
  get_time_entries_for_sprint: { args: { selectedSprintId: number }; result: TimeEntry[] };
  get_time_entries_for_sprint_between_time: { args: { selectedSprintId: number; startDate: string; endDate: string }; result: TimeEntry[] };
  update_time_entry: { args: { timeEntry: TimeEntry }; result: null };
  edit_time_entry: { args: { expected: TimeEntry; timeEntry: TimeEntry }; result: TimeEntry };
  add_time_entry: { args: { taskId: number; createdAt: string; endedAt: string; note?: string | null }; result: TimeEntry };
  delete_time_entry: { args: { timeEntryId: number }; result: null };
  get_task_bundle: { args: { taskId: number }; result: TaskBundle };
  restore_tasks: { args: { tasks: Task[]; timeEntries: TimeEntry[] }; result: null };
  set_tracking: { args: { from: Sprint; to: Sprint; removeTimeEntries: TimeEntry[]; addTimeEntries: TimeEntry[] }; result: Sprint };
  get_recent_tasks: { args: { sprintId: number; limit: number }; result: Task[] };
  get_report: { args: { sprintId: number; startedAt: string; endedAt: string }; result: [TimeEntry[], Task[]] };
  get_report_cards: { args: { sprintId: number; fromDay: Day; toDay: Day }; result: ReportCards };
  get_report_timesheet: { args: { sprintId: number; fromDay: Day; toDay: Day }; result: ReportTimesheetRow[] };
  get_report_entries: { args: { sprintId: number; fromDay: Day; toDay: Day; taskId?: number | null; offset: number; limit: number }; result: ReportEntriesPage };
  get_report_text: { args: { sprintId: number; fromDay: Day; toDay: Day; format: 'tsv' | 'csv' | 'json' }; result: string };
  get_sync_status: { args: undefined; result: SyncStatus };
  turn_on_sync: { args: { folder: string }; result: SyncStatus };
  turn_off_sync: { args: undefined; result: SyncStatus };
}

/** Each command's argument keys, in the order the core decodes them. */
export const CORE_COMMAND_ARG_KEYS = {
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
  update_task_places: ['places'],
  js_delete_task: ['task'],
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
  get_task_bundle: ['taskId'],
  restore_tasks: ['tasks', 'timeEntries'],
  set_tracking: ['from', 'to', 'removeTimeEntries', 'addTimeEntries'],
  get_recent_tasks: ['sprintId', 'limit'],
  get_report: ['sprintId', 'startedAt', 'endedAt'],
  get_report_cards: ['sprintId', 'fromDay', 'toDay'],
  get_report_timesheet: ['sprintId', 'fromDay', 'toDay'],
  get_report_entries: ['sprintId', 'fromDay', 'toDay', 'taskId', 'offset', 'limit'],
  get_report_text: ['sprintId', 'fromDay', 'toDay', 'format'],
  get_sync_status: [],
  turn_on_sync: ['folder'],
  turn_off_sync: [],
} as const;
