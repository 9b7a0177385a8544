// What the main window does for the user's actions on the sprint and its tasks. An edit changes
// the store first and sends its command without waiting; a refused write is said in the page's
// notices (and the console) and the window is put back to what the database holds: from the
// last stored copy where that is exact, by reading the sprint again where it is not (a move, a
// delete, a new row or sprint). New rows arrive only with the core's answer.
import { CommandError } from '../../shared/bridge/commandError';
import { confirm, createWindow, focusWindow } from '../../shared/bridge/bridge';
import { invoke } from '../../shared/bridge/contract';
import { quotedName, rejectionText } from '../../shared/notices/failureText';
import type { Task, TaskNode, TaskPlace } from '../../shared/bridge/records';
import { applyArrangement, type Arrangement } from './reorder';
import { LatestWrites, taskAsStored } from './rollback';
import { deleteSecondLine } from './taskBundle';
import { taskDeleted, taskEdited, tasksMoved, type Change } from '../undo/changes';
import { readEstimate } from './taskFigures';
import { childrenOf, flattenTree } from './taskTree';
import { clearInputNotice, showInputNotice } from './inputNotice';
import { useMainStore } from './mainStore';
import { loadSprint } from './loadSprint';
import { recordChange, undoChange } from '../undo/history';
import { showNotSaved, showStatus } from '../../shared/notices/notices';
import { storedCopies } from './storedCopies';
import { sendTaskEdit, type TaskEdit } from './taskEdits';
import { afterTrackedTaskDeleted, trackedSprint } from '../tracking/trackingActions';

export { stopTracking, toggleTracking } from '../tracking/trackingActions';
import { taskRenamed, tasksRemoved } from '../tracking/trackingStore';

export const NEW_SPRINT_QUESTION = 'Are you sure you wish to create and change to a new sprint?';
export const DELETE_QUESTION = 'Are you sure you wish to delete this task?';
export const DELETE_WITH_SUBTASKS_QUESTION = 'Are you sure you wish to delete this task and all it\'s subtasks?';

const store = () => useMainStore.getState();

/** The task as the list shows it now, at either level. */
export function shownTask(id: number): TaskNode | undefined {
  return flattenTree(store().tasks).find((task) => task.id === id);
}

/** The name a notice gives a task: as stored, since a refused rename never was. */
const nameOf = (task: Task) => quotedName(storedCopies.task(task.id)?.text ?? task.text);

/**
 * Says that a write was refused and reads the sprint on display again, for the changes a copy
 * cannot put back exactly (a move, a delete, a new row). Resolves once the sprint is read.
 */
export function reloadAfterFailedWrite(context: string, error: unknown): Promise<void> {
  showNotSaved(context, error);
  return loadSprint(store().sprint?.id ?? null);
}

const taskWrites = new LatestWrites<number>();

/**
 * Sends one edit of a task. Stored, the core's answer (the whole row as stored, with whatever
 * another window or the terminal changed meanwhile) becomes the task's stored copy and the row;
 * refused, the row takes its edited fields back from the stored copy, unless a later write of the
 * task was sent since (its own answer decides). Resolves with the outcome.
 */
export function writeTask(
  task: TaskNode,
  edit: TaskEdit,
  context: string,
  sayRefusal: (error: unknown) => void = (error) => showNotSaved(context, error),
): Promise<boolean> {
  const token = taskWrites.begin(task.id);
  return sendTaskEdit(task.id, edit).then(
    (stored) => {
      // Undo takes back this field only, from the value stored before this write.
      const before = storedCopies.task(task.id);
      storedCopies.rememberTask(stored);
      const shown = shownTask(task.id);
      if (shown && taskWrites.isLatest(task.id, token)) store().updateTask(taskAsStored(shown, stored));
      if (before) recordChange(taskEdited(before, { ...before, [edit.field]: stored[edit.field] }));
      return true;
    },
    (error: unknown) => {
      if (!taskWrites.isLatest(task.id, token)) {
        showNotSaved(context, error);
        return false;
      }
      const stored = storedCopies.task(task.id);
      const shown = shownTask(task.id);
      if (stored && shown) {
        sayRefusal(error);
        store().updateTask(taskAsStored(shown, stored));
      } else if (shown) {
        sayRefusal(error);
        void loadSprint(store().sprint?.id ?? null);
      } else {
        sayRefusal(error);
      }
      return false;
    },
  );
}

/** "New task": in the sprint on display, or in the latest sprint when none is. */
export async function newTask(): Promise<void> {
  try {
    const sprintId = store().sprint?.id ?? (await invoke('js_get_latest_sprint')).id;
    const task = await invoke('js_create_task', { selectedSprintId: sprintId });
    storedCopies.rememberTask(task);
    store().addNewTask(task);
  } catch (error) {
    // The row may have been stored before the answer failed: the sprint is read again.
    await reloadAfterFailedWrite('creating a task', error);
  }
}

/** "New sprint", once confirmed; the sprint list is read again so the selector names it. */
export async function newSprint(): Promise<void> {
  try {
    if (!(await confirm(NEW_SPRINT_QUESTION))) return;
  } catch (error) {
    console.error('asking to create a sprint failed:', error);
    return;
  }
  let sprint;
  try {
    sprint = await invoke('create_new_sprint');
  } catch (error) {
    // Whether the sprint was stored before the failure is not known: the latest one is shown.
    showNotSaved('creating a sprint', error);
    await loadSprint(null);
    return;
  }
  const s = store();
  storedCopies.rememberSprint(sprint);
  storedCopies.resetTasks([]);
  // The tracked task stays tracked: the timer is the person's, not the sprint on display's.
  s.setSprint(sprint);
  s.setTasks([]);
  s.setTimeEntries([]);
  try {
    store().setSprints(await invoke('get_sprints'));
  } catch (error) {
    console.error('reading the sprint list failed:', error);
  }
}

export function saveName(task: TaskNode, text: string): void {
  const context = `renaming ${nameOf(task)}`;
  const changed = { ...task, text };
  store().updateTask(changed);
  void writeTask(changed, { field: 'text', value: text }, context).then((stored) => stored && taskRenamed(changed));
  store().clearEditingTask();
}

// The core's refusal of an estimate out of its bounds, told from a failure of the write itself
// (a locked database) by its kind.
const refusedByTheBound = (error: unknown) => error instanceof CommandError && error.kind === 'invalid';

/**
 * Saves typed hours as minutes. Text that is not a number is refused here; hours the core's bounds
 * refuse (negative, over 10,000 hours) come back with its message, shown in the notice area with
 * the editor open again, its typed text kept, to correct them.
 */
export function saveEstimate(task: TaskNode, typed: string): void {
  const reading = readEstimate(typed);
  if ('refusal' in reading) {
    showInputNotice(reading.refusal);
    return;
  }
  clearInputNotice();
  if ('minutes' in reading) {
    const changed = { ...task, time_estimate_in_minutes: reading.minutes };
    store().updateTask(changed);
    const context = `setting the estimate of ${nameOf(task)}`;
    void writeTask(changed, { field: 'time_estimate_in_minutes', value: reading.minutes }, context, (error) => {
      if (!refusedByTheBound(error)) {
        showNotSaved(context, error);
        return;
      }
      console.error('the estimate was refused:', error);
      showInputNotice(rejectionText(error));
      if (store().editingTask === null) store().setEditingTask(task.id, 'time');
    });
  }
  store().clearEditingTask();
}

export function toggleCompleted(task: TaskNode): void {
  const changed = { ...task, is_completed: !task.is_completed };
  store().updateTask(changed);
  void writeTask(changed, { field: 'is_completed', value: changed.is_completed }, `marking ${nameOf(task)} as ${changed.is_completed ? 'complete' : 'incomplete'}`);
}

export function toggleBlocked(task: TaskNode): void {
  const changed = { ...task, is_blocked: !task.is_blocked };
  store().updateTask(changed);
  void writeTask(changed, { field: 'is_blocked', value: changed.is_blocked }, `marking ${nameOf(task)} as ${changed.is_blocked ? 'blocked' : 'unblocked'}`);
}

export async function addSubtask(parent: TaskNode): Promise<void> {
  const sprint = store().sprint;
  if (!sprint) return;
  try {
    const subtask = await invoke('js_create_sub_task', { selectedSprintId: sprint.id, parentId: parent.id });
    storedCopies.rememberTask(subtask);
    store().addNewSubtask(parent, subtask);
  } catch (error) {
    await reloadAfterFailedWrite(`adding a sub-task to ${nameOf(parent)}`, error);
  }
}

export function deleteQuestion(task: TaskNode): string {
  return childrenOf(task).length > 0 ? DELETE_WITH_SUBTASKS_QUESTION : DELETE_QUESTION;
}

/**
 * Deletes a task and its sub-tasks once confirmed. The rows go at once; a refused delete reads
 * the sprint again, so they come back where they are stored. Deleting the tracked task (or its
 * parent) ends the tracking with it: the bar hides and the sprint is read again.
 */
export async function deleteTaskAsked(task: TaskNode): Promise<void> {
  // What goes with the task is said on a second line; without it the question still stands.
  const secondLine = await invoke('get_task_bundle', { taskId: task.id }).then(deleteSecondLine, () => null);
  try {
    if (!(await confirm(secondLine ? `${deleteQuestion(task)}\n${secondLine}` : deleteQuestion(task)))) return;
  } catch (error) {
    console.error('asking to delete a task failed:', error);
    return;
  }
  const context = `deleting ${nameOf(task)}`;
  const gone = [task.id, ...childrenOf(task).map((child) => child.id)];
  // The rows as stored now, to put back with their ids when the delete is undone.
  const bundle = await invoke('get_task_bundle', { taskId: task.id }).catch((error: unknown) => {
    console.error('reading what goes with the task failed:', error);
    return null;
  });
  const timer = trackedSprint();
  store().deleteTask(task);
  try {
    await invoke('js_delete_task', { task });
  } catch (error) {
    await reloadAfterFailedWrite(context, error);
    return;
  }
  for (const id of gone) storedCopies.forgetTask(id);
  await afterTrackedTaskDeleted(gone);
  tasksRemoved(gone);
  const change = bundle && taskDeleted(bundle, timer);
  recordChange(change);
  if (change) offerUndo(`Deleted ${nameOf(task)}.`, change);
}

/** A confirmation whose "Undo" takes back this change. */
function offerUndo(text: string, change: Change): void {
  showStatus(text, { action: { label: 'Undo', run: () => void undoChange(change) } });
}

export const taskWindowLabel = (task: Task) => `Task${task.id}`;

/** Opens the task's window, or brings it forward when it is open already. */
export async function openTimeEntries(task: Task): Promise<void> {
  const label = taskWindowLabel(task);
  try {
    await createWindow({ label, url: `/task?id=${task.id}`, title: task.text, width: 450, height: 600, center: true });
  } catch (refused) {
    try {
      await focusWindow(label);
    } catch (error) {
      console.error(`could not open the window ${label}:`, refused, error);
    }
  }
}

/**
 * Applies an arrangement reported by the list (or made by a keyboard move): the store takes the
 * renumbered tree at once, and the tasks whose place changed are stored in one call, together or
 * not at all. When the core refuses the move, the sprint is read again so the list shows what is
 * stored rather than a move that did not happen.
 */
export function applyDrop(arrangement: Arrangement, listedIds?: ReadonlySet<number>): Promise<void> {
  const { tasks, places } = applyArrangement(store().tasks, arrangement, listedIds);
  store().setTasks(tasks);
  if (places.length === 0) return Promise.resolve();
  // The task the user moved sits at the target path of the new tree.
  const [top, sub] = arrangement.targetPath;
  const movedTask = sub === undefined ? tasks[top] : tasks[top]?.children?.[sub];
  const moved = movedTask ? nameOf(movedTask) : `${places.length} tasks`;
  const placeOf = (task: Task): TaskPlace => ({ id: task.id, parent_task_id: task.parent_task_id, order: task.order });
  const before = places.map((place) => storedCopies.task(place.id));
  return invoke('update_task_places', { places }).then(
    (stored) => {
      for (const task of stored) storedCopies.rememberTask(task);
      if (before.every((task) => task !== undefined)) recordChange(tasksMoved(moved, before.map((task) => placeOf(task!)), stored.map(placeOf)));
    },
    (error: unknown) => reloadAfterFailedWrite(`moving ${moved}`, error),
  );
}
