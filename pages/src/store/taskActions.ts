// What the main window does for the user's actions on the sprint and its tasks. Each action
// changes the store first and sends its command afterwards without waiting; a failed command is
// written to the console and not undone. New rows arrive only with the core's answer.
import { confirm, createWindow, focusWindow } from '../lib/bridge';
import { invoke } from '../lib/contract';
import type { Task, TaskNode } from '../lib/records';
import { applyArrangement, type Arrangement } from '../lib/reorder';
import { hoursToMinutes } from '../lib/taskFigures';
import { childrenOf } from '../lib/taskTree';
import { loadSprint, logFailure, useMainStore } from './mainStore';

export const NEW_SPRINT_QUESTION = 'Are you sure you wish to create and change to a new sprint?';
export const DELETE_QUESTION = 'Are you sure you wish to delete this task?';
export const DELETE_WITH_SUBTASKS_QUESTION = 'Are you sure you wish to delete this task and all it\'s subtasks?';

const store = () => useMainStore.getState();

/** "New task": in the sprint on display, or in the latest sprint when none is. */
export async function newTask(): Promise<void> {
  try {
    const sprintId = store().sprint?.id ?? (await invoke('js_get_latest_sprint')).id;
    store().addNewTask(await invoke('js_create_task', { selectedSprintId: sprintId }));
  } catch (error) {
    logFailure('creating a task')(error);
  }
}

/** "New sprint", once confirmed; the sprint list is read again so the selector names it. */
export async function newSprint(): Promise<void> {
  try {
    if (!(await confirm(NEW_SPRINT_QUESTION))) return;
    const sprint = await invoke('create_new_sprint');
    if (!sprint) return;
    const s = store();
    s.setSprint(sprint);
    s.setTasks([]);
    s.setActiveTask(null);
    s.setTimeEntries([]);
    store().setSprints(await invoke('get_sprints'));
  } catch (error) {
    logFailure('creating a sprint')(error);
  }
}

function writeTask(task: Task | TaskNode, what: string): void {
  invoke('js_update_task', { task }).catch(logFailure(what));
}

export function saveName(task: TaskNode, text: string): void {
  const changed = { ...task, text };
  store().updateTask(changed);
  writeTask(changed, 'renaming a task');
  store().clearEditingTask();
}

/** Saves typed hours as minutes; text that is no number keeps the estimate and closes the editor. */
export function saveEstimate(task: TaskNode, typed: string): void {
  const minutes = hoursToMinutes(typed);
  if (minutes !== null) {
    const changed = { ...task, time_estimate_in_minutes: minutes };
    store().updateTask(changed);
    writeTask(changed, 'setting an estimate');
  }
  store().clearEditingTask();
}

export function toggleCompleted(task: TaskNode): void {
  const changed = { ...task, is_completed: !task.is_completed };
  store().updateTask(changed);
  writeTask(changed, 'marking a task complete');
}

export function toggleBlocked(task: TaskNode): void {
  const changed = { ...task, is_blocked: !task.is_blocked };
  store().updateTask(changed);
  writeTask(changed, 'marking a task blocked');
}

/** Starts tracking this task (stopping any other), or stops it when it is the active one. */
export async function toggleTracking(task: TaskNode): Promise<void> {
  const { activeTask: previousTask, sprint } = store();
  const stopping = previousTask?.id === task.id;
  const newTask = stopping ? null : { ...task };
  store().setActiveTask(stopping ? null : task);
  if (!sprint) {
    logFailure('tracking a task')('no sprint on display');
    return;
  }
  try {
    const [updated, entry] = await invoke('js_toggle_active_task', { previousTask, newTask, sprint });
    store().setSprint(updated);
    if (entry) store().addTimeEntry(entry);
  } catch (error) {
    logFailure('starting or stopping a task')(error);
  }
}

export async function addSubtask(parent: TaskNode): Promise<void> {
  const sprint = store().sprint;
  if (!sprint) return;
  try {
    const subtask = await invoke('js_create_sub_task', { selectedSprintId: sprint.id, parentId: parent.id });
    store().addNewSubtask(parent, subtask);
  } catch (error) {
    logFailure('adding a sub-task')(error);
  }
}

export function deleteQuestion(task: TaskNode): string {
  return childrenOf(task).length > 0 ? DELETE_WITH_SUBTASKS_QUESTION : DELETE_QUESTION;
}

export async function deleteTaskAsked(task: TaskNode): Promise<void> {
  try {
    if (!(await confirm(deleteQuestion(task)))) return;
  } catch (error) {
    logFailure('asking to delete a task')(error);
    return;
  }
  store().deleteTask(task);
  invoke('js_delete_task', { task }).catch(logFailure('deleting a task'));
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
  return invoke('update_task_places', { places }).then(
    () => undefined,
    (error: unknown) => {
      logFailure('storing a move')(error);
      const sprintId = store().sprint?.id;
      return loadSprint(sprintId ?? null).catch(logFailure('reading the sprint again after a failed move'));
    },
  );
}
