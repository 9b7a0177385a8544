// What the main window does for the user's actions on the sprint and its tasks. Each action
// changes the store first and sends its command afterwards without waiting; a failed command is
// written to the console and not undone. New rows arrive only with the core's answer.
import { confirm, createWindow, focusWindow } from '../lib/bridge';
import { invoke } from '../lib/contract';
import type { Task, TaskNode } from '../lib/records';
import { applyArrangement, type Arrangement } from '../lib/reorder';
import { hoursToMinutes } from '../lib/taskFigures';
import { childrenOf, subtreeIds } from '../lib/taskTree';
import { logFailure, useMainStore } from './mainStore';
import { taskRenamed, tasksRemoved, toggleTrackingOf } from './tracking';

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
    // The tracked task stays tracked: the timer is the person's, not the sprint on display's.
    s.setSprint(sprint);
    s.setTasks([]);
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
  invoke('js_update_task', { task: changed }).then(() => taskRenamed(changed), logFailure('renaming a task'));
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

/** Starts tracking this task (stopping any other, in any sprint), or stops it when it is the tracked one. */
export function toggleTracking(task: TaskNode): Promise<void> {
  return toggleTrackingOf(task);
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
  const removed = subtreeIds(store().tasks, task.id);
  store().deleteTask(task);
  invoke('js_delete_task', { task }).then(() => tasksRemoved(removed), logFailure('deleting a task'));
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
 * renumbered tree at once, then the top-level tasks are written together and each group's
 * sub-tasks once their parent's write has answered.
 */
export function applyDrop(arrangement: Arrangement, listedIds?: ReadonlySet<number>): void {
  const { tasks, writes } = applyArrangement(store().tasks, arrangement, listedIds);
  store().setTasks(tasks);
  for (const { task, subtasks } of writes) {
    // The sub-tasks follow their parent's answer, failed or not: a moved sub-task must not be
    // left unwritten because its parent's write was refused.
    invoke('js_update_task', { task })
      .catch(logFailure('writing a moved task'))
      .then(() => {
        for (const subtask of subtasks) writeTask(subtask, 'writing a moved sub-task');
      });
  }
}
