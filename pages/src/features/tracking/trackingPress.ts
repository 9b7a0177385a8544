// What one press on play or stop asks of the core, decided when its turn comes, from the
// tracking state the last answer reported rather than from what the page drew at the press.
import type { Sprint } from '../../shared/bridge/records';

export type PressIntent = 'start' | 'stop';

/** The task the sprint tracks, as stored: an id with a start, or none. */
export function trackedTaskId(sprint: Sprint | null | undefined): number | null {
  if (!sprint || sprint.active_task_id === null || !sprint.active_task_started_at) return null;
  return sprint.active_task_id;
}

/** The timer a write expects to find stored: its task and its start, as the page last saw them. */
export interface ExpectedTimer {
  taskId: number;
  startedAt: string;
}

/** The timer the sprint runs, as a write names it; null when it runs none. */
export function expectedTimer(sprint: Sprint | null | undefined): ExpectedTimer | null {
  const taskId = trackedTaskId(sprint);
  return taskId === null ? null : { taskId, startedAt: sprint!.active_task_started_at! };
}

export type PressCommand = { send: 'nothing' } | { send: 'start'; taskId: number } | { send: 'stop'; expected: ExpectedTimer };

/**
 * A start of a task that is tracked already, or a stop of one that is not (its start was
 * refused, or it was stopped meanwhile), sends nothing. A start needs no other timer named: the
 * core closes whatever runs, in any sprint. A stop names the timer it means to stop, so one the
 * terminal or the tray changed meanwhile is refused rather than stopped in its place.
 */
export function pressCommand(intent: PressIntent, taskId: number, tracked: Sprint | null | undefined): PressCommand {
  const timer = expectedTimer(tracked);
  if (intent === 'start') return timer?.taskId === taskId ? { send: 'nothing' } : { send: 'start', taskId };
  return timer?.taskId === taskId ? { send: 'stop', expected: timer } : { send: 'nothing' };
}
