import { entriesByTask } from '../taskList/entryIndex';
import type { TaskNode } from '../../shared/bridge/records';
import { runningMinutesOn, spentMinutes } from '../taskList/taskFigures';
import { runningInterval, type RunningInterval } from './timers';
import type { Sprint } from '../../shared/bridge/records';
import { useMainStore } from '../taskList/mainStore';
import { useTracking } from './trackingStore';

// Every row asks at each minute; the tracked sprint's start is read once per record.
let lastSprint: Sprint | null = null;
let lastRunning: RunningInterval | null = null;
function runningOf(sprint: Sprint | null): RunningInterval | null {
  if (sprint !== lastSprint) {
    lastSprint = sprint;
    lastRunning = runningInterval(sprint);
  }
  return lastRunning;
}

/**
 * A row's minutes spent, the running timer's included. Each part is a number picked from its
 * store, so the turn of the minute redraws only the rows whose figure changed.
 */
export function useSpentMinutes(task: TaskNode): number {
  const stored = useMainStore((s) => spentMinutes(task, entriesByTask(s.timeEntries)));
  const running = useTracking((s) => runningMinutesOn(task, runningOf(s.sprint), s.minuteNow));
  return stored + running;
}
