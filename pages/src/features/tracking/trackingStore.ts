// What the person is tracking, whatever sprint the main window has on display. The tracked task
// is the store's `activeTask`; the sprint record that holds its start and note (the tracked
// sprint) is kept here, apart from the sprint on display, so that showing another sprint or
// creating a new one neither hides the bar nor makes a stop close the wrong sprint's timer.
// The database is the truth: the tracked sprint is the one with `active_task_id` set. Presses
// that change it are sent from trackingActions.ts, one at a time.
import { create } from 'zustand';
import { emit, invoke } from '../../shared/bridge/contract';
import type { Sprint, Task, TaskNode } from '../../shared/bridge/records';
import { timerOf, trackedSprintOf } from './timers';
import { startMinuteClock } from '../../shared/time/minuteClock';
import { useMainStore } from '../taskList/mainStore';
import { logFailure } from '../../shared/notices/logFailure';
import { storedCopies } from '../taskList/storedCopies';

export interface TrackingState {
  /** The sprint whose `active_task_id` names the tracked task, or null when nothing is tracked. */
  sprint: Sprint | null;
  /** The instant of the last turn of the minute: running figures are redrawn with it. */
  minuteNow: number;
}

export const useTracking = create<TrackingState>()(() => ({ sprint: null, minuteNow: Date.now() }));

const main = () => useMainStore.getState();

/** Tracking as the database has it: `sprint` tracks `task`, or nothing is tracked. */
export function setTracked(sprint: Sprint | null, task: Task | null): void {
  const tracked = sprint && task ? sprint : null;
  useTracking.setState({ sprint: tracked });
  main().setActiveTask(tracked ? task : null);
}

/**
 * Reads what is tracked from a list of sprints (the sprint on display first, since its tasks
 * are already at hand) and fetches the task when it belongs to another sprint.
 */
export async function readTracking(sprints: readonly Sprint[], shownTasks: readonly Task[]): Promise<void> {
  const sprint = trackedSprintOf(sprints);
  if (!sprint || sprint.active_task_id === null) {
    setTracked(null, null);
    return;
  }
  const taskId = sprint.active_task_id;
  const task = shownTasks.find((t) => t.id === taskId) ?? (await invoke('get_task', { taskId }));
  setTracked(sprint, task);
}

/**
 * Reads the tracked sprint and task afresh from the database, and the timer of the sprint on
 * display with them.
 */
export async function refreshTracking(): Promise<void> {
  try {
    const flat = main().tasks.flatMap((t: TaskNode) => [t, ...(t.children ?? [])]);
    const sprints = await invoke('get_sprints');
    const shown = main().sprint;
    const stored = shown ? sprints.find((s) => s.id === shown.id) : undefined;
    if (shown && stored) {
      storedCopies.rememberSprint(stored);
      main().setSprint({ ...shown, ...timerOf(stored) });
    }
    await readTracking(sprints, flat);
  } catch (error) {
    logFailure('reading what is tracked')(error);
  }
}

/** After tasks were deleted: a tracked one among them is tracked no more (the database clears it). */
export function tasksRemoved(taskIds: readonly number[]): void {
  const tracked = main().activeTask;
  if (tracked && taskIds.includes(tracked.id)) setTracked(null, null);
  void emit('task:remove', { taskIds: [...taskIds] }).catch(logFailure('telling the other windows of a delete'));
}

/** After a task's name changed and was stored: the bar and the task window follow it. */
export function taskRenamed(task: Task): void {
  const tracked = main().activeTask;
  if (tracked?.id === task.id) main().setActiveTask({ ...tracked, text: task.text });
  void emit('task:update', { task: { ...task } }).catch(logFailure('telling the other windows of a rename'));
}

/** Renews `minuteNow` at every turn of the minute; returns the function that stops it. */
export function startRunningFigures(): () => void {
  return startMinuteClock((minute) => useTracking.setState({ minuteNow: Math.max(minute, Date.now()) }));
}
