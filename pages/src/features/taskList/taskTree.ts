// The sprint's tasks as a two-level tree, built from the flat list the core answers, and the
// edits the store makes to it. Pure: every function returns new arrays and leaves its input as
// it was, so components holding the old tree are not disturbed.
import type { Task, TaskNode } from '../../shared/bridge/records';

const byOrder = (a: Task, b: Task) => a.order - b.order;

/** A node's sub-tasks; a node added since the last load may have none yet. */
export function childrenOf(node: TaskNode): Task[] {
  return node.children ?? [];
}

/**
 * Top-level tasks (no parent) in ascending `order`, each with its sub-tasks in ascending
 * `order`. A task whose parent is not a top-level task of the list is left out.
 */
export function buildTaskTree(flat: readonly Task[]): TaskNode[] {
  const top = flat.filter((task) => task.parent_task_id === null).sort(byOrder);
  const children = new Map<number, Task[]>();
  for (const task of flat) {
    if (task.parent_task_id === null) continue;
    const list = children.get(task.parent_task_id);
    if (list) list.push(task);
    else children.set(task.parent_task_id, [task]);
  }
  return top.map((task) => ({ ...task, children: (children.get(task.id) ?? []).sort(byOrder) }));
}

/** Replaces the task with the same id, at the top level or among any node's sub-tasks. */
export function replaceTask(tree: readonly TaskNode[], task: Task | TaskNode): TaskNode[] {
  return tree.map((node) => {
    if (node.id === task.id) return task;
    const kids = node.children;
    if (!kids || !kids.some((child) => child.id === task.id)) return node;
    return { ...node, children: kids.map((child) => (child.id === task.id ? task : child)) };
  });
}

/** Removes the task with that id; a removed top-level task takes its sub-tasks with it. */
export function removeTask(tree: readonly TaskNode[], id: number): TaskNode[] {
  return tree
    .filter((node) => node.id !== id)
    .map((node) =>
      node.children && node.children.some((child) => child.id === id)
        ? { ...node, children: node.children.filter((child) => child.id !== id) }
        : node,
    );
}

/** Appends a sub-task to the top-level node with the parent's id (creating its list). */
export function appendSubtask(tree: readonly TaskNode[], parentId: number, subtask: Task): TaskNode[] {
  return tree.map((node) => (node.id === parentId ? { ...node, children: [...childrenOf(node), subtask] } : node));
}

/** Every task of the tree, top-level tasks each followed by their sub-tasks. */
export function flattenTree(tree: readonly TaskNode[]): Task[] {
  return tree.flatMap((node) => [node, ...childrenOf(node)]);
}

/** The id and the sub-tasks' ids of the task with that id, as deleting it removes them. */
export function subtreeIds(tree: readonly TaskNode[], id: number): number[] {
  for (const node of tree) {
    if (node.id === id) return [id, ...childrenOf(node).map((child) => child.id)];
  }
  return [id];
}
