// Renumbering the task tree after a drop (or a move from the keyboard), and the moves the
// keyboard offers. Pure: new objects for what changed, the old ones kept where nothing did.
import type { Task, TaskNode, TaskPlace } from '../../shared/bridge/records';
import { childrenOf } from './taskTree';

/**
 * What the list reports after a drop: the listed top-level nodes in their new order, each with
 * its sub-tasks in order, and where the moved task now is: [index] for a top-level place,
 * [parent index, index among its sub-tasks] for a sub-task's place.
 */
export interface Arrangement {
  items: readonly TaskNode[];
  targetPath: readonly number[];
}

export interface AppliedArrangement {
  tasks: TaskNode[];
  /** The tasks whose parent or order changed, as one move sends them to be stored. */
  places: TaskPlace[];
}

function withoutChildren(task: TaskNode): Task {
  if (!('children' in task)) return task;
  const { children: _dropped, ...rest } = task;
  return rest;
}

/**
 * Applies an arrangement to the whole tree.
 *
 * Without a search every top-level task is listed and this is the plain rule: top-level tasks
 * are numbered 0, 1, 2… in the new order with no parent; the sub-tasks of the group the moved
 * task landed in are numbered 0, 1, 2… under it; other groups keep their values.
 *
 * Under a search the list holds only some top-level tasks (`listedIds`). The listed tasks, in
 * their new order, take the places in the whole list that listed tasks held before; a task
 * lifted out of a group to the top level adds a place right after the last of them. Hidden tasks
 * keep their places, and the whole top level is numbered from that order.
 *
 * Only the tasks whose place (parent and order) changed are reported, to be stored together.
 */
export function applyArrangement(
  tasks: readonly TaskNode[],
  arrangement: Arrangement,
  listedIds: ReadonlySet<number> = new Set(tasks.map((task) => task.id)),
): AppliedArrangement {
  const { items, targetPath } = arrangement;
  const original = new Map<number, Task>();
  for (const node of tasks) {
    original.set(node.id, node);
    for (const child of childrenOf(node)) original.set(child.id, child);
  }

  // The new top-level order: listed tasks fill the listed places, hidden ones stay.
  const order: TaskNode[] = [];
  let next = 0;
  for (const node of tasks) {
    if (!listedIds.has(node.id)) order.push(node);
    else if (next < items.length) order.push(items[next++]);
  }
  while (next < items.length) order.push(items[next++]);

  const groupIndex = targetPath.length === 2 ? targetPath[0] : -1;
  const groupId = groupIndex >= 0 ? items[groupIndex]?.id : undefined;

  const places: TaskPlace[] = [];
  const moved = (task: Task) => {
    const was = original.get(task.id);
    if (!was || was.parent_task_id !== task.parent_task_id || was.order !== task.order)
      places.push({ id: task.id, parent_task_id: task.parent_task_id, order: task.order });
  };
  const result = order.map((node, index) => {
    const before = original.get(node.id) as TaskNode | undefined;
    let children = childrenOf(node);
    if (node.id === groupId) {
      children = children.map((child, j) => {
        const was = original.get(child.id);
        if (was && was.parent_task_id === node.id && was.order === j) return was;
        return { ...withoutChildren(child), parent_task_id: node.id, order: j };
      });
    } else {
      children = children.map((child) => original.get(child.id) ?? child);
    }
    const beforeChildren = before ? childrenOf(before) : undefined;
    const sameChildren =
      beforeChildren !== undefined &&
      beforeChildren.length === children.length &&
      beforeChildren.every((child, j) => child === children[j]);
    const unchanged = before && before.parent_task_id === null && before.order === index && sameChildren;
    const renumbered: TaskNode = unchanged ? before : { ...node, parent_task_id: null, order: index, children };
    if (!unchanged) {
      moved(renumbered);
      if (node.id === groupId) children.forEach(moved);
    }
    return renumbered;
  });
  return { tasks: result, places };
}

export type KeyboardMove = 'up' | 'down' | 'in' | 'out';

function locate(items: readonly TaskNode[], id: number): number[] | null {
  for (let i = 0; i < items.length; i++) {
    if (items[i].id === id) return [i];
    const j = childrenOf(items[i]).findIndex((child) => child.id === id);
    if (j >= 0) return [i, j];
  }
  return null;
}

/** Whether a move can be made from where the task is in the listed tree. */
export function canMove(items: readonly TaskNode[], id: number, move: KeyboardMove): boolean {
  return moveTask(items, id, move) !== null;
}

/**
 * The arrangement after moving one task from the keyboard, or null when the move is not possible:
 * up and down among its siblings; in: the last sub-task of the sibling above (a task without
 * sub-tasks of its own, not the first); out: a sub-task leaves its group, placed right after it.
 */
export function moveTask(items: readonly TaskNode[], id: number, move: KeyboardMove): Arrangement | null {
  const path = locate(items, id);
  if (!path) return null;
  const tops = [...items];
  if (path.length === 1) {
    const [i] = path;
    const node = tops[i];
    if (move === 'up' || move === 'down') {
      const j = move === 'up' ? i - 1 : i + 1;
      if (j < 0 || j >= tops.length) return null;
      tops[i] = tops[j];
      tops[j] = node;
      return { items: tops, targetPath: [j] };
    }
    if (move === 'in') {
      if (i === 0 || childrenOf(node).length > 0) return null;
      const above = tops[i - 1];
      const moved = withoutChildren(node);
      tops[i - 1] = { ...above, children: [...childrenOf(above), moved] };
      tops.splice(i, 1);
      return { items: tops, targetPath: [i - 1, childrenOf(above).length] };
    }
    return null;
  }
  const [i, j] = path;
  const parent = tops[i];
  const siblings = [...childrenOf(parent)];
  const child = siblings[j];
  if (move === 'up' || move === 'down') {
    const k = move === 'up' ? j - 1 : j + 1;
    if (k < 0 || k >= siblings.length) return null;
    siblings[j] = siblings[k];
    siblings[k] = child;
    tops[i] = { ...parent, children: siblings };
    return { items: tops, targetPath: [i, k] };
  }
  if (move === 'out') {
    siblings.splice(j, 1);
    tops[i] = { ...parent, children: siblings };
    tops.splice(i + 1, 0, { ...child, parent_task_id: null, children: [] });
    return { items: tops, targetPath: [i + 1] };
  }
  return null;
}
