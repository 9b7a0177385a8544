// The records the core sends and takes back, keyed by their column names, as the core's table
// gives them (shared/bridge/commands.generated.ts). Timestamps are UTC readings written
// "yyyy-MM-dd HH:mm:ss" with no zone; the core never interprets them, so they stay plain strings.
import type { Task } from './commands.generated';

export type {
  DeviceSeen,
  FileProblem,
  Sprint,
  SyncStatus,
  Task,
  TaskBundle,
  TaskPlace,
  TimeEntry,
  TimerChange,
} from './commands.generated';

export type Timestamp = string;

/**
 * A top-level task with its sub-tasks. The core ignores `children` when a node is sent back, and
 * a node added since the last load may not have it yet.
 */
export interface TaskNode extends Task {
  children?: Task[];
}
