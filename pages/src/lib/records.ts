// The records the core sends and takes back, keyed by their column names.
// Timestamps are UTC readings written "yyyy-MM-dd HH:mm:ss" with no zone; the core
// never interprets them, so they stay plain strings here too.

export type Timestamp = string;

export interface Sprint {
  id: number;
  is_current: boolean;
  active_task_id: number | null;
  active_task_started_at: Timestamp | null;
  active_task_note: string | null;
  created_at: Timestamp;
  updated_at: Timestamp;
}

export interface Task {
  id: number;
  sprint_id: number;
  /** null for a top-level task; sub-tasks never have sub-tasks of their own. */
  parent_task_id: number | null;
  text: string;
  /** position among its siblings */
  order: number;
  is_completed: boolean;
  is_blocked: boolean;
  time_spent_in_minutes: number;
  time_estimate_in_minutes: number;
  created_at: Timestamp;
  updated_at: Timestamp;
}

/**
 * A top-level task with its sub-tasks. The core ignores `children` when a node is
 * sent back, and a node added since the last load may not have it yet.
 */
/** Where a task sits after a move: its parent (null at the top level) and its order there. */
export interface TaskPlace {
  id: number;
  parent_task_id: number | null;
  order: number;
}

export interface TaskNode extends Task {
  children?: Task[];
}

export interface TimeEntry {
  id: number;
  task_id: number;
  note: string | null;
  /** start of the entry */
  created_at: Timestamp;
  ended_at: Timestamp;
  updated_at: Timestamp;
}

/** A task with what is stored under it: the task first, then its sub-tasks, and all their entries. */
export interface TaskBundle {
  tasks: Task[];
  time_entries: TimeEntry[];
}

/**
 * One sprint's timer changed by a tracking command: the sprint as stored before and after, and
 * the entry the change closed. Undo takes `after` back to `before` and removes `closed`.
 */
export interface TimerChange {
  before: Sprint;
  after: Sprint;
  closed: TimeEntry | null;
}
