// What the person is tracking, whatever sprint the main window has on display. The tracked task
// is the store's `activeTask`; the sprint record that holds its start and note (the tracked
// sprint) is kept here, apart from the sprint on display, so that showing another sprint or
// creating a new one neither hides the bar nor makes a stop close the wrong sprint's timer.
// The database is the truth: the tracked sprint is the one with `active_task_id` set.
import { create } from 'zustand';
import { emit, invoke } from '../lib/contract';
import type { Sprint, Task, TaskNode, TimeEntry } from '../lib/records';
import { trackedSprintOf } from '../lib/tracking';
import { startMinuteClock } from '../lib/time/minuteClock';
import { logFailure, useMainStore } from './mainStore';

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
 * Takes a sprint record the core answered with: it replaces the copy of the sprint on display
 * and the tracked sprint's when it is the same sprint. (The toggle answers the latest sprint,
 * which need not be either.)
 */
export function takeSprint(sprint: Sprint): void {
  if (main().sprint?.id === sprint.id) main().setSprint(sprint);
  if (useTracking.getState().sprint?.id === sprint.id) useTracking.setState({ sprint });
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

/** Reads the tracked sprint and task afresh from the database. */
export async function refreshTracking(): Promise<void> {
  try {
    const flat = main().tasks.flatMap((t: TaskNode) => [t, ...(t.children ?? [])]);
    await readTracking(await invoke('get_sprints'), flat);
  } catch (error) {
    logFailure('reading what is tracked')(error);
  }
}

/**
 * The tracked sprint with its stored start. A stop or switch pressed before the start was
 * answered reads it back first (calls are served in order), or the core would find nothing to
 * close and the timer would run on unseen.
 */
async function withStoredStart(sprint: Sprint): Promise<Sprint> {
  return sprint.active_task_started_at === null ? invoke('get_sprint', { sprintId: sprint.id }) : sprint;
}

/** Stops the tracked task from wherever it is shown; resolves with the closed entry, if any. */
export async function stopTracking(): Promise<TimeEntry | null> {
  const shown = useTracking.getState().sprint;
  const previousTask = main().activeTask;
  if (!shown || !previousTask) {
    console.error('No sprint');
    return null;
  }
  main().setActiveTask(null);
  try {
    const sprint = await withStoredStart(shown);
    const [latest, entry] = await invoke('js_toggle_active_task', { previousTask, newTask: null, sprint });
    // The running minutes stay in the figures until the closed entry takes their place.
    if (useTracking.getState().sprint?.id === sprint.id && main().activeTask === null) useTracking.setState({ sprint: null });
    takeSprint(latest);
    const stopped = { ...sprint, active_task_id: null, active_task_started_at: null, active_task_note: null };
    if (main().sprint?.id === sprint.id && latest.id !== sprint.id) main().setSprint(stopped);
    if (entry) entryClosed(entry, sprint.id);
    return entry;
  } catch (error) {
    logFailure('js_toggle_active_task')(error);
    // The timer still runs in the database: show it again rather than let it count unseen.
    void refreshTracking();
    return null;
  }
}

/** A closed entry joins the figures when its sprint is the one on display. */
function entryClosed(entry: TimeEntry, sprintId: number): void {
  if (main().sprint?.id === sprintId) main().addTimeEntry(entry);
}

/**
 * Starts tracking `task` (a task of the sprint on display), or stops it when it is the tracked
 * one. A task tracked in another sprint is stopped there first, so only one timer runs.
 */
export async function toggleTrackingOf(task: TaskNode): Promise<void> {
  if (main().activeTask?.id === task.id) {
    await stopTracking();
    return;
  }
  const shown = main().sprint;
  if (!shown) {
    logFailure('tracking a task')('no sprint on display');
    return;
  }
  const tracked = useTracking.getState().sprint;
  if (tracked && tracked.id !== shown.id) await stopTracking();
  // Switching within the sprint on display closes the running entry and starts the new one in
  // one command; it needs the tracked copy of the sprint, which holds the start and the note.
  const switching = useTracking.getState().sprint?.id === shown.id ? main().activeTask : null;
  const tracking = switching ? useTracking.getState().sprint! : main().sprint ?? shown;
  main().setActiveTask(task);
  // The bar shows at once; its start is known when the core has stored it.
  useTracking.setState({ sprint: { ...tracking, active_task_id: task.id, active_task_started_at: null } });
  try {
    const sprint = switching ? await withStoredStart(tracking) : tracking;
    const [latest, entry] = await invoke('js_toggle_active_task', { previousTask: switching, newTask: { ...task }, sprint });
    // The answer is the latest sprint; the sprint that now tracks is read when it is another.
    const now = latest.id === sprint.id ? latest : await invoke('get_sprint', { sprintId: sprint.id });
    if (main().sprint?.id === now.id) main().setSprint(now);
    if (main().activeTask?.id === task.id) useTracking.setState({ sprint: now });
    if (entry) entryClosed(entry, sprint.id);
  } catch (error) {
    logFailure('starting or stopping a task')(error);
    void refreshTracking();
  }
}

/** Writes a change of the tracked sprint's start or note; resolves true once stored. */
export async function updateTrackedSprint(change: Partial<Pick<Sprint, 'active_task_started_at' | 'active_task_note'>>): Promise<boolean> {
  const current = useTracking.getState().sprint;
  if (!current) return false;
  const updated = { ...current, ...change };
  useTracking.setState({ sprint: updated });
  if (main().sprint?.id === updated.id) main().setSprint({ ...main().sprint!, ...change });
  try {
    await invoke('js_update_sprint', { sprint: updated });
    return true;
  } catch (error) {
    logFailure('js_update_sprint')(error);
    return false;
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
