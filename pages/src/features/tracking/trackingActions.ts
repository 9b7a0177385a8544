// Tracking from the main window: the rows' play and pause, the bar's stop, its note and its
// start adjustments, and the answer to the question about time away. Presses are sent one at a
// time: each waits for the answer to the one before, decides what to send from the tracking
// state that answer reported, and the page then shows the answer. The row or bar changes at the
// press so the click is seen at once; once no press is waiting, the active task is the one the
// tracked sprint names.
// What is tracked is the person's, not the view's: the tracked sprint (trackingStore.ts) may be
// another sprint than the one on display. Every write names the timer it expects (its task and
// start, and for a note the note it replaces), so one the terminal, the tray or another window
// changed meanwhile is refused and said, and the page then shows what is stored. A start closes
// whatever runs, in any sprint, in the core's one transaction.
import { invoke } from '../../shared/bridge/contract';
import { quotedName } from '../../shared/notices/failureText';
import type { Sprint, Task, TaskNode, TimerChange } from '../../shared/bridge/records';
import { sprintEdited, timerChanged, together } from '../undo/changes';
import { LatestWrites, sprintAsStored } from '../taskList/rollback';
import { previousEntryEnd } from '../../shared/time/entryOverlap';
import { adjustedStart, type StartAdjustment } from '../../shared/time/startAdjustment';
import { flattenTree } from '../taskList/taskTree';
import { expectedTimer, pressCommand, trackedTaskId, type PressIntent } from './trackingPress';
import { useMainStore } from '../taskList/mainStore';
import { loadSprint } from '../taskList/loadSprint';
import { recordChange } from '../undo/history';
import { showNotSaved } from '../../shared/notices/notices';
import { storedCopies } from '../taskList/storedCopies';
import { refreshTracking, useTracking } from './trackingStore';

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
 * Shows the timer changes a tracking command answered, in order (another sprint's timer closed
 * first, the one started last): each sprint on display takes its stored copy and the entry it
 * closed, and the tracked sprint becomes the one that runs the timer, or none. `started` is the
 * record of the task a start asked for, which the sprint on display may not list.
 */
export function showTimerChanges(changes: readonly TimerChange[], started: Task | null = null): void {
  for (const { after, closed } of changes) {
    if (store().sprint?.id === after.id) {
      storedCopies.rememberSprint(after);
      store().setSprint(after);
      if (closed) store().addTimeEntry(closed);
    }
    if (trackedTaskId(after) !== null) {
      if (started && after.active_task_id === started.id) startedTask = started;
      useTracking.setState({ sprint: after });
    } else if (useTracking.getState().sprint?.id === after.id) {
      useTracking.setState({ sprint: null });
    }
  }
}

/** The name of a task in the timer's changes, from whatever record of it the page holds. */
const nameOf = (...known: (Task | null)[]) => (id: number) => [...known, findTask(id), startedTask].find((t) => t?.id === id)?.text ?? '';

/** A refused tracking write was said; the page shows what is stored once no other press waits. */
async function showStored(fallbackSprintId: number | null): Promise<void> {
  if (waiting > 1) return;
  const shownId = store().sprint?.id ?? fallbackSprintId;
  await loadSprint(shownId ?? null);
}

async function send(task: Task, intent: PressIntent): Promise<void> {
  if (!store().sprint && !trackedSprint()) {
    console.error('No sprint');
    return;
  }
  // A stop names the timer as last stored; a start names none, the core closes whatever runs.
  const command = pressCommand(intent, task.id, trackedSprint());
  try {
    if (command.send === 'start') {
      const changes = await invoke('start_task', { taskId: command.taskId });
      showTimerChanges(changes, { ...task });
      // The task already ran (another window or the terminal started it): what runs is read.
      if (!changes.some((c) => c.after.active_task_id === task.id && trackedTaskId(c.after) !== null)) await refreshTracking();
      // One press, one change to undo, however many sprints it changed; named by the start.
      const names = nameOf(task, store().activeTask);
      const made = changes.map((c) => timerChanged(c, names));
      recordChange(together(made.at(-1)?.label ?? '', made));
    } else if (command.send === 'stop') {
      const change = await invoke('stop_tracking', command.expected);
      showTimerChanges([change]);
      recordChange(timerChanged(change, nameOf(task)));
    }
  } catch (error) {
    showNotSaved(`${intent === 'start' ? 'starting' : 'stopping'} ${quotedName(task.text)}`, error);
    // The database holds another state than the page believed (the terminal stopped or
    // restarted the timer, a task was deleted, a start was refused): what it holds is read.
    await showStored(trackedSprint()?.id ?? null);
  }
}

/** Runs `work` in its turn among the presses; the active task settles once none waits. */
export function inTurn(work: () => Promise<void>): Promise<void> {
  waiting += 1;
  const generation = queueGeneration;
  // With nothing on its way the work goes out at once, in the same turn as the click.
  const sent = waiting === 1 ? work() : queue.then(() => (generation === queueGeneration ? work() : undefined));
  const run = sent.finally(() => {
    if (generation !== queueGeneration) return;
    waiting -= 1;
    settle();
  });
  queue = run.catch(() => undefined);
  return run;
}

const enqueue = (task: Task, intent: PressIntent): Promise<void> => inTurn(() => send(task, intent));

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
 * Shows the bar's change of the tracked sprint at once and sends it; the core answers the sprint
 * as stored. Refused (the timer changed meanwhile, or the write failed), the note and the start
 * go back to what was last stored and the timer is read again, unless a later change of the
 * sprint was sent since. Resolves with the outcome.
 */
function writeTimer(before: Sprint, changed: Sprint, write: () => Promise<Sprint>, context: string, label: string): Promise<boolean> {
  const token = sprintWrites.begin(changed.id);
  showTracked(changed);
  return write().then(
    (stored) => {
      if (storedCopies.sprint()?.id === stored.id) storedCopies.rememberSprint(stored);
      if (sprintWrites.isLatest(stored.id, token)) showTracked(stored);
      recordChange(sprintEdited(label, before, stored));
      return true;
    },
    async (error: unknown) => {
      showNotSaved(context, error);
      if (!sprintWrites.isLatest(changed.id, token)) return false;
      const stored = storedCopies.sprint();
      const current = trackedSprint();
      if (stored && current && current.id === stored.id) showTracked(sprintAsStored(current, stored));
      await refreshTracking();
      return false;
    },
  );
}

const activeName = () => quotedName(store().activeTask?.text);

/** The bar's note; resolves true once stored. */
export function saveNote(text: string): Promise<boolean> {
  const current = trackedSprint();
  const timer = expectedTimer(current);
  if (!current || !timer) return Promise.resolve(false);
  return writeTimer(
    current,
    { ...current, active_task_note: text },
    () => invoke('set_tracking_note', { ...timer, oldNote: current.active_task_note, note: text }),
    `setting the note of ${activeName()}`,
    `Note of ${activeName()}`,
  );
}

/** The bar's "Add/Remove N minutes"; resolves true once stored, false when refused or not sent. */
export async function adjustStart(adjustment: StartAdjustment, now: number = Date.now()): Promise<boolean> {
  const current = trackedSprint();
  if (!current || !expectedTimer(current)) return false;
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
  // The timer as it is now: a write sent while the entries were read has moved it.
  const latest = trackedSprint();
  const timer = expectedTimer(latest);
  if (!latest || !timer || timer.taskId !== current.active_task_id) return false;
  const earliest = previousEntryEnd(entries, latest.active_task_started_at);
  const start = adjustedStart(latest.active_task_started_at, adjustment, now, earliest);
  if (start === null) return false;
  const change = adjustment.minutes > 0 ? 'adding' : 'removing';
  const direction = adjustment.minutes > 0 ? 'to' : 'from';
  const what = `${Math.abs(adjustment.minutes)} minutes ${direction} the time of ${activeName()}`;
  return writeTimer(
    latest,
    { ...latest, active_task_started_at: start },
    () => invoke('move_tracking_start', { ...timer, newStart: start }),
    `${change} ${what}`,
    `${adjustment.minutes > 0 ? 'Add' : 'Remove'} ${what}`,
  );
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
