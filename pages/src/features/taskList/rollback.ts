// The rules that put a refused write back to what the database holds. A write sends the whole
// record, so when the latest write of a record is refused the database still holds the record as
// last stored; an older write refused while a later one is on its way is left to that later
// answer (the later write carries the older change too).
import type { Sprint, Task, TaskNode } from '../../shared/bridge/records';

/** The fields of a task the row edits; its place in the tree is the moves' business. */
export const EDITED_TASK_FIELDS = ['text', 'time_estimate_in_minutes', 'is_completed', 'is_blocked'] as const;

/** The fields of the sprint the active task bar edits. */
export const EDITED_SPRINT_FIELDS = ['active_task_note', 'active_task_started_at'] as const;

/** `shown` with the given fields taken from the stored copy (its other members kept). */
export function withStoredFields<T extends object>(shown: T, stored: T, fields: readonly (keyof T)[]): T {
  const back = { ...shown };
  for (const field of fields) back[field] = stored[field];
  return back;
}

/** A shown task with its edited fields as last stored; its sub-tasks stay as they are. */
export const taskAsStored = (shown: TaskNode, stored: Task): TaskNode => withStoredFields(shown, stored as TaskNode, EDITED_TASK_FIELDS);

/** The sprint on display with the bar's fields as last stored. */
export const sprintAsStored = (shown: Sprint, stored: Sprint): Sprint => withStoredFields(shown, stored, EDITED_SPRINT_FIELDS);

/**
 * Counts the writes sent per record, so that an answer can tell whether a later write of the
 * same record was sent after it.
 */
export class LatestWrites<K> {
  private sent = 0;
  private readonly latest = new Map<K, number>();

  /** Marks a write of `key` as sent; the token identifies it. */
  begin(key: K): number {
    this.sent += 1;
    this.latest.set(key, this.sent);
    return this.sent;
  }

  /** Whether no write of `key` was sent after the one with this token. */
  isLatest(key: K, token: number): boolean {
    return this.latest.get(key) === token;
  }
}
