// What one press on play or stop asks of the core, decided when its turn comes, from the
// tracking state the last answer reported rather than from what the page drew at the press.
import type { Sprint } from './records';

export type PressIntent = 'start' | 'stop';

/** The task the sprint tracks, as stored: an id with a start, or none. */
export function trackedTaskId(sprint: Sprint | null | undefined): number | null {
  if (!sprint || sprint.active_task_id === null || !sprint.active_task_started_at) return null;
  return sprint.active_task_id;
}

export type PressCommand = { send: false } | { send: true; previousId: number | null; start: boolean };

/**
 * A start of a task that is tracked already, or a stop of one that is not (its start was
 * refused, or it was stopped meanwhile), sends nothing. A start while another task is tracked
 * names that task as the previous one, so the core closes its entry.
 */
export function pressCommand(intent: PressIntent, taskId: number, trackedId: number | null): PressCommand {
  if (intent === 'start') return trackedId === taskId ? { send: false } : { send: true, previousId: trackedId, start: true };
  return trackedId === taskId ? { send: true, previousId: taskId, start: false } : { send: false };
}
