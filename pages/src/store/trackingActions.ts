// Tracking from the main window: the rows' play and pause, the bar's stop, its note and its
// start adjustments. Presses are sent one at a time: each waits for the answer to the one
// before, decides what to send from the tracking state that answer reported, and the page then
// shows the answer. The row or bar changes at the press so the click is seen at once; once no
// press is waiting, the active task is the one the tracked sprint names.
// What is tracked is the person's, not the view's: the tracked sprint (store/tracking.ts) may be
// another sprint than the one on display. A stop closes the timer in the sprint that runs it,
// and a start while another sprint's timer runs stops that one there first, so one timer runs.
import { invoke } from '../lib/contract';
import { quotedName } from '../lib/failureText';
import type { Sprint, Task, TaskNode, TimeEntry } from '../lib/records';
import { sprintEdited, together, trackingToggled, type Change } from '../lib/history';
import { LatestWrites, sprintAsStored } from '../lib/rollback';
import { previousEntryEnd } from '../lib/time/entryOverlap';
import { adjustedStart, type StartAdjustment } from '../lib/time/startAdjustment';
import { flattenTree } from '../lib/taskTree';
import { pressCommand, trackedTaskId, type PressIntent } from '../lib/trackingPress';
import { loadSprint, useMainStore } from './mainStore';
import { recordChange } from './history';
import { showNotSaved } from './notices';
import { storedCopies } from './storedCopies';
import { refreshTracking, useTracking } from './tracking';

const store = () => useMainStore.getState();

const findTask = (id: number | null): Task | null =>
  id === null ? null : (flattenTree(store().tasks).find((task) => task.id === id) ?? null);

/**
 * The sprint that holds the running timer as last stored: the tracked sprint, or the sprint on
 * display when its own copy says it tracks (as before the first reading of all sprints).
 */
export function trackedSprint(): Sprint | null {
  const tracked = useTracking.getState().sprint;
  if (tracked) return tracked;
  const shown = store().sprint;
  return trackedTaskId(shown) !== null ? shown : null;
}

let queue: Promise<void> = Promise.resolve();
let waiting = 0;
let queueGeneration = 0;
// The record of the task the last answer started: it may not be listed on display.
let startedTask: Task | null = null;

/** The active task as the tracked sprint names it, once no press is left to answer. */
function settle(): void {
  if (waiting !== 0) return;
  const id = trackedTaskId(trackedSprint());
  if (id === null) {
    store().setActiveTask(null);
    return;
  }
  const record = findTask(id) ?? (store().activeTask?.id === id ? store().activeTask : null) ?? (startedTask?.id === id ? startedTask : null);
  if (record) store().setActiveTask(record);
  else void refreshTracking();
}

/**
 * Sends one toggle for `sprint` and shows its answer: the core answers the latest sprint, so
 * the sprint toggled is read again when it is another one. A closed entry joins the figures
 * when its sprint is the one on display. Throws the core's refusal.
 */
async function toggle(
  sprint: Sprint,
  previousTask: Task | TaskNode | null,
  newTask: Task | null,
  changes: (Change | null)[],
): Promise<TimeEntry | null> {
  const [latest, entry] = await invoke('js_toggle_active_task', { previousTask, newTask, sprint });
  const now = await takeToggleAnswer(sprint, latest, newTask);
  if (entry && store().sprint?.id === sprint.id) store().addTimeEntry(entry);
  // Undo knows the timer as it was sent and as stored after, and the entry the toggle closed.
  const names = (id: number) => [previousTask, newTask, findTask(id)].find((t) => t?.id === id)?.text ?? '';
  changes.push(trackingToggled(sprint, now, entry, names));
  return entry;
}

/**
 * Shows the answer to a toggle of `sprint`: `latest` (the latest sprint, as the core answers)
 * and the toggled sprint, read again when it is another one. Resolves with the toggled sprint.
 */
export async function takeToggleAnswer(sprint: Sprint, latest: Sprint, newTask: Task | null): Promise<Sprint> {
  const now = latest.id === sprint.id ? latest : await invoke('get_sprint', { sprintId: sprint.id });
  for (const answered of latest.id === now.id ? [now] : [latest, now]) {
    if (store().sprint?.id !== answered.id) continue;
    storedCopies.rememberSprint(answered);
    store().setSprint(answered);
  }
  if (trackedTaskId(now) !== null) {
    if (newTask && now.active_task_id === newTask.id) startedTask = newTask;
    useTracking.setState({ sprint: now });
  } else if (useTracking.getState().sprint?.id === now.id) {
    useTracking.setState({ sprint: null });
  }
  return now;
}

async function send(task: Task, intent: PressIntent): Promise<void> {
  const shown = store().sprint;
  const running = trackedSprint();
  // A stop goes to the sprint that runs the timer; a start to the sprint on display.
  const target = intent === 'stop' ? running : shown;
  if (!target) {
    if (!shown) console.error('No sprint');
    return;
  }
  const changes: (Change | null)[] = [];
  try {
    if (intent === 'start' && running && running.id !== target.id) {
      // Another sprint's timer runs: it is stopped there first, so only one timer runs.
      const runningId = running.active_task_id!;
      const known = [findTask(runningId), store().activeTask, startedTask].find((t) => t?.id === runningId);
      const previous = known ?? (await invoke('get_task', { taskId: runningId }));
      await toggle(running, previous, null, changes);
    }
    // A switch within one sprint needs the tracked copy, which holds the start and the note.
    const tracked = trackedSprint();
    const sprint = tracked && tracked.id === target.id ? tracked : (store().sprint?.id === target.id ? store().sprint! : target);
    const trackedId = trackedTaskId(sprint);
    const command = pressCommand(intent, task.id, trackedId);
    if (!command.send) return;
    const previousTask: Task | TaskNode | null =
      command.previousId === null
        ? null
        : (findTask(command.previousId) ??
          (command.previousId === task.id ? task : startedTask?.id === command.previousId ? startedTask : store().activeTask));
    await toggle(sprint, previousTask, command.start ? { ...task } : null, changes);
    recordChange(together(changes.at(-1)?.label ?? '', changes));
  } catch (error) {
    // A first toggle stored before the second was refused is still a change of its own.
    recordChange(together(changes.at(-1)?.label ?? '', changes));
    showNotSaved(`${intent === 'start' ? 'starting' : 'stopping'} ${quotedName(task.text)}`, error);
    // The database may hold another state than the page believed (a task deleted meanwhile, a
    // start refused): what it holds is read again once no other press waits to be sent.
    if (waiting === 1) await loadSprint(store().sprint?.id ?? target.id);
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
  startedTask = null;
}

/**
 * A row's play or pause: starts this task (stopping any other, in any sprint), or stops it when
 * it is the active one.
 */
export function toggleTracking(task: TaskNode): Promise<void> {
  const stopping = store().activeTask?.id === task.id;
  store().setActiveTask(stopping ? null : task);
  return enqueue(task, stopping ? 'stop' : 'start');
}

/** The bar's stop, whatever sprint is on display. */
export function stopTracking(): Promise<void> {
  const active = store().activeTask;
  if (!store().sprint && !trackedSprint()) {
    console.error('No sprint');
    return Promise.resolve();
  }
  if (!active) return Promise.resolve();
  store().setActiveTask(null);
  return enqueue(active, 'stop');
}

const sprintWrites = new LatestWrites<number>();

/** Shows a tracked sprint's copy, in the tracked sprint and in the sprint on display when it is the same. */
function showTracked(sprint: Sprint): void {
  if (useTracking.getState().sprint?.id === sprint.id) useTracking.setState({ sprint });
  const shown = store().sprint;
  if (shown?.id === sprint.id) {
    store().setSprint({ ...shown, active_task_started_at: sprint.active_task_started_at, active_task_note: sprint.active_task_note });
  }
}

/**
 * Sends the tracked sprint with the bar's change. Refused, the note and the start go back to
 * what was last stored, unless a later change of the sprint was sent since. Resolves with the
 * outcome.
 */
function writeSprint(before: Sprint, changed: Sprint, context: string, label: string): Promise<boolean> {
  const token = sprintWrites.begin(changed.id);
  showTracked(changed);
  return invoke('js_update_sprint', { sprint: changed }).then(
    () => {
      if (storedCopies.sprint()?.id === changed.id) storedCopies.rememberSprint(changed);
      recordChange(sprintEdited(label, before, changed));
      return true;
    },
    (error: unknown) => {
      showNotSaved(context, error);
      if (!sprintWrites.isLatest(changed.id, token)) return false;
      const stored = storedCopies.sprint();
      const current = trackedSprint();
      if (stored && current && current.id === stored.id) showTracked(sprintAsStored(current, stored));
      else void refreshTracking();
      return false;
    },
  );
}

const activeName = () => quotedName(store().activeTask?.text);

/** The bar's note; resolves true once stored. */
export function saveNote(text: string): Promise<boolean> {
  const current = trackedSprint();
  if (!current) return Promise.resolve(false);
  return writeSprint(current, { ...current, active_task_note: text }, `setting the note of ${activeName()}`, `Note of ${activeName()}`);
}

/** The bar's "Add/Remove N minutes"; resolves true once stored, false when refused or not sent. */
export async function adjustStart(adjustment: StartAdjustment, now: number = Date.now()): Promise<boolean> {
  const current = trackedSprint();
  if (!current) return false;
  // Time added stops at the end of the previous entry, so no minute is counted twice. The
  // entries on display are those of the sprint on display; another sprint's are read.
  let entries = store().timeEntries;
  if (store().sprint?.id !== current.id) {
    try {
      entries = await invoke('get_time_entries_for_sprint', { selectedSprintId: current.id });
    } catch (error) {
      showNotSaved(`moving the start of ${activeName()}`, error);
      return false;
    }
  }
  const earliest = previousEntryEnd(entries, current.active_task_started_at);
  const start = adjustedStart(current.active_task_started_at, adjustment, now, earliest);
  if (start === null) return false;
  const change = adjustment.minutes > 0 ? 'adding' : 'removing';
  const direction = adjustment.minutes > 0 ? 'to' : 'from';
  const what = `${Math.abs(adjustment.minutes)} minutes ${direction} the time of ${activeName()}`;
  return writeSprint(current, { ...current, active_task_started_at: start }, `${change} ${what}`, `${adjustment.minutes > 0 ? 'Add' : 'Remove'} ${what}`);
}

/**
 * After a stored delete of these tasks: when one of them was tracked, the bar hides and the
 * sprint is read again (the database ends the tracking with the task).
 */
export async function afterTrackedTaskDeleted(ids: readonly number[]): Promise<void> {
  const tracked = trackedSprint();
  const trackedIds = [trackedTaskId(tracked), store().activeTask?.id ?? null];
  if (!trackedIds.some((id) => id !== null && ids.includes(id))) return;
  if (store().activeTask && ids.includes(store().activeTask!.id)) store().setActiveTask(null);
  const sprint = tracked ?? store().sprint;
  if (!sprint) return;
  try {
    const stored = await invoke('get_sprint', { sprintId: sprint.id });
    if (store().sprint?.id === stored.id) {
      storedCopies.rememberSprint(stored);
      store().setSprint(stored);
    }
    if (useTracking.getState().sprint?.id === stored.id) useTracking.setState({ sprint: trackedTaskId(stored) !== null ? stored : null });
    settle();
  } catch (error) {
    console.error('reading the sprint after a delete failed:', error);
    await loadSprint(store().sprint?.id ?? sprint.id);
  }
}
