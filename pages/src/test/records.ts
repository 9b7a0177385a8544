// The records the core sends, built for tests: each factory writes a record's whole shape once,
// with plain defaults, and a test names only the fields its case is about.
import type { Sprint, Task, TimeEntry } from '../shared/bridge/records';

/** When a fixture record was made and last changed, unless the test says otherwise. */
export const MADE_AT = '2026-06-15 08:00:00';

/** A sprint tracking nothing: the current one, id 1. */
export function makeSprint(fields: Partial<Sprint> = {}): Sprint {
  return {
    id: 1,
    is_current: true,
    active_task_id: null,
    active_task_started_at: null,
    active_task_note: null,
    created_at: MADE_AT,
    updated_at: MADE_AT,
    ...fields,
  };
}

/** An open top-level task of sprint 1, first among its siblings, named after its id. */
export function makeTask({ id, ...fields }: Partial<Task> & Pick<Task, 'id'>): Task {
  // The id first, as the core sends it: a test may read a record as the JSON it went out as.
  return {
    id,
    sprint_id: 1,
    parent_task_id: null,
    text: `task ${id}`,
    order: 0,
    is_completed: false,
    is_blocked: false,
    time_spent_in_minutes: 0,
    time_estimate_in_minutes: 0,
    created_at: MADE_AT,
    updated_at: MADE_AT,
    ...fields,
  };
}

/** Half an hour on task 1 without a note; last changed when it ended unless told otherwise. */
export function makeEntry(fields: Partial<TimeEntry> = {}): TimeEntry {
  const ended = fields.ended_at ?? '2026-06-15 09:30:00';
  return {
    id: 1,
    task_id: 1,
    note: null,
    created_at: '2026-06-15 09:00:00',
    ended_at: ended,
    updated_at: ended,
    ...fields,
  };
}
