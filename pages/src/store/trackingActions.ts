// Tracking from the main window: the rows' play and pause, the bar's stop, its note and its
// start adjustments. Presses are sent one at a time: each waits for the answer to the one
// before, decides what to send from the tracking state that answer reported, and the page then
// shows the answer's sprint. The row or bar changes at the press so the click is seen at once;
// once no press is waiting, the active task is the one the last answer names.
import { invoke } from '../lib/contract';
import { quotedName } from '../lib/failureText';
import type { Sprint, Task, TaskNode } from '../lib/records';
import { LatestWrites, sprintAsStored } from '../lib/rollback';
import { previousEntryEnd } from '../lib/time/entryOverlap';
import { adjustedStart, type StartAdjustment } from '../lib/time/startAdjustment';
import { flattenTree } from '../lib/taskTree';
import { pressCommand, trackedTaskId, type PressIntent } from '../lib/trackingPress';
import { loadSprint, useMainStore } from './mainStore';
import { showNotSaved } from './notices';
import { storedCopies } from './storedCopies';

const store = () => useMainStore.getState();

const findTask = (id: number | null): Task | null =>
  id === null ? null : (flattenTree(store().tasks).find((task) => task.id === id) ?? null);

let queue: Promise<void> = Promise.resolve();
let waiting = 0;
let queueGeneration = 0;

/** The active task as the sprint on display tracks it, once no press is left to answer. */
function settle(): void {
  if (waiting === 0) store().setActiveTask(findTask(trackedTaskId(store().sprint)));
}

async function send(task: Task, intent: PressIntent): Promise<void> {
  const sprint = store().sprint;
  if (!sprint) {
    console.error('No sprint');
    return;
  }
  const trackedId = trackedTaskId(sprint);
  const command = pressCommand(intent, task.id, trackedId);
  if (!command.send) return;
  const previousTask: Task | TaskNode | null =
    command.previousId === null ? null : (findTask(command.previousId) ?? (command.previousId === task.id ? task : null));
  const newTask = command.start ? { ...task } : null;
  try {
    const [updated, entry] = await invoke('js_toggle_active_task', { previousTask, newTask, sprint });
    storedCopies.rememberSprint(updated);
    store().setSprint(updated);
    if (entry) store().addTimeEntry(entry);
  } catch (error) {
    showNotSaved(`${command.start ? 'starting' : 'stopping'} ${quotedName(task.text)}`, error);
    // The database may hold another state than the page believed (a task deleted meanwhile, a
    // start refused): what it holds is read again once no other press waits to be sent.
    if (waiting === 1) await loadSprint(sprint.id);
  }
}

function enqueue(task: Task, intent: PressIntent): Promise<void> {
  waiting += 1;
  const generation = queueGeneration;
  // With nothing on its way the press goes out at once, in the same turn as the click.
  const sent =
    waiting === 1 ? send(task, intent) : queue.then(() => (generation === queueGeneration ? send(task, intent) : undefined));
  const run = sent.finally(() => {
    if (generation !== queueGeneration) return;
    waiting -= 1;
    settle();
  });
  queue = run.catch(() => undefined);
  return run;
}

/** For tests: a page starts with no press on its way (a test may end before an answer). */
export function resetTrackingQueue(): void {
  queue = Promise.resolve();
  waiting = 0;
  queueGeneration += 1;
}

/** A row's play or pause: starts this task (stopping any other), or stops it when it is active. */
export function toggleTracking(task: TaskNode): Promise<void> {
  const stopping = store().activeTask?.id === task.id;
  store().setActiveTask(stopping ? null : task);
  return enqueue(task, stopping ? 'stop' : 'start');
}

/** The bar's stop. */
export function stopTracking(): Promise<void> {
  const active = store().activeTask;
  if (!store().sprint) {
    console.error('No sprint');
    return Promise.resolve();
  }
  if (!active) return Promise.resolve();
  store().setActiveTask(null);
  return enqueue(active, 'stop');
}

const sprintWrites = new LatestWrites<number>();

/**
 * Sends the sprint with the bar's change. Refused, the note and the start go back to what was
 * last stored, unless a later change of the sprint was sent since. Resolves with the outcome.
 */
function writeSprint(changed: Sprint, context: string): Promise<boolean> {
  const token = sprintWrites.begin(changed.id);
  store().setSprint(changed);
  return invoke('js_update_sprint', { sprint: changed }).then(
    () => {
      storedCopies.rememberSprint(changed);
      return true;
    },
    (error: unknown) => {
      showNotSaved(context, error);
      if (!sprintWrites.isLatest(changed.id, token)) return false;
      const stored = storedCopies.sprint();
      const shown = store().sprint;
      if (stored && shown && shown.id === stored.id) store().setSprint(sprintAsStored(shown, stored));
      else if (shown) void loadSprint(shown.id);
      return false;
    },
  );
}

const activeName = () => quotedName(store().activeTask?.text);

/** The bar's note; resolves true once stored. */
export function saveNote(text: string): Promise<boolean> {
  const current = store().sprint;
  if (!current) return Promise.resolve(false);
  return writeSprint({ ...current, active_task_note: text }, `setting the note of ${activeName()}`);
}

/** The bar's "Add/Remove N minutes"; resolves true once stored, false when refused or not sent. */
export function adjustStart(adjustment: StartAdjustment, now: number = Date.now()): Promise<boolean> {
  const current = store().sprint;
  if (!current) return Promise.resolve(false);
  // Time added stops at the end of the previous entry, so no minute is counted twice.
  const earliest = previousEntryEnd(store().timeEntries, current.active_task_started_at);
  const start = adjustedStart(current.active_task_started_at, adjustment, now, earliest);
  if (start === null) return Promise.resolve(false);
  const change = adjustment.minutes > 0 ? 'adding' : 'removing';
  const direction = adjustment.minutes > 0 ? 'to' : 'from';
  return writeSprint(
    { ...current, active_task_started_at: start },
    `${change} ${Math.abs(adjustment.minutes)} minutes ${direction} the time of ${activeName()}`,
  );
}

/**
 * After a stored delete of these tasks: when one of them was tracked, the bar hides and the
 * sprint is read again (the database ends the tracking with the task).
 */
export async function afterTrackedTaskDeleted(ids: readonly number[]): Promise<void> {
  const sprint = store().sprint;
  const tracked = [trackedTaskId(sprint), store().activeTask?.id ?? null];
  if (!sprint || !tracked.some((id) => id !== null && ids.includes(id))) return;
  if (store().activeTask && ids.includes(store().activeTask!.id)) store().setActiveTask(null);
  try {
    const stored = await invoke('get_sprint', { sprintId: sprint.id });
    storedCopies.rememberSprint(stored);
    store().setSprint(stored);
    settle();
  } catch (error) {
    console.error('reading the sprint after a delete failed:', error);
    await loadSprint(sprint.id);
  }
}
