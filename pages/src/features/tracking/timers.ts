// Which sprint holds the person's running timer, and the interval it has run so far. Pure
// rules: the store (trackingStore.ts) feeds them the sprint records the core answered.
import type { Sprint } from '../../shared/bridge/records';
import { parseStored } from '../../shared/time/stored';

/** A timer that runs: its task and the instant it started. */
export interface RunningInterval {
  taskId: number;
  start: number;
}

const tracks = (sprint: Sprint) => sprint.active_task_id !== null && sprint.active_task_started_at !== null;

/**
 * The sprint that tracks a task, or null. Should several (a database written before one timer
 * was kept at a time), the one started last wins, then the newer sprint: the person is most
 * likely at work on the task started last.
 */
export function trackedSprintOf(sprints: readonly Sprint[]): Sprint | null {
  let found: Sprint | null = null;
  for (const sprint of sprints) {
    if (!tracks(sprint)) continue;
    if (
      !found ||
      sprint.active_task_started_at! > found.active_task_started_at! ||
      (sprint.active_task_started_at === found.active_task_started_at && sprint.id > found.id)
    ) {
      found = sprint;
    }
  }
  return found;
}

/** The running interval of a sprint, or null when it tracks nothing or its start cannot be read. */
export function runningInterval(sprint: Sprint | null | undefined): RunningInterval | null {
  if (!sprint || !tracks(sprint)) return null;
  const start = parseStored(sprint.active_task_started_at);
  return Number.isFinite(start) ? { taskId: sprint.active_task_id!, start } : null;
}

/**
 * Whole minutes the timer has run at `now`, seconds dropped as for a stored entry; a start
 * later than now (a clock set back) counts nothing rather than time not yet worked.
 */
export function runningMinutes(running: RunningInterval | null, now: number): number {
  if (!running) return 0;
  return Math.max(0, Math.floor((now - running.start) / 60_000));
}

/** A sprint's timer fields: what a tracking write changes of the sprint record. */
export function timerOf(sprint: Sprint): Pick<Sprint, 'active_task_id' | 'active_task_started_at' | 'active_task_note'> {
  return {
    active_task_id: sprint.active_task_id,
    active_task_started_at: sprint.active_task_started_at,
    active_task_note: sprint.active_task_note,
  };
}
