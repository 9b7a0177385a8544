// The rules of dragging a row of the task list, on the listed tree: two levels, a row moved over
// another takes its place, a sideways pull of more than 30 px changes the level. Pure: the list
// keeps the tree of the drag in progress and asks these functions for the next one.
import type { TaskNode } from '../../shared/bridge/records';
import type { Arrangement } from './reorder';
import { childrenOf } from './taskTree';

/** Horizontal pull, in px, past which a drag changes the row's level. */
export const LEVEL_PULL_PX = 30;

type Path = [number] | [number, number];

export function pathOf(items: readonly TaskNode[], id: number): Path | null {
  for (let i = 0; i < items.length; i++) {
    if (items[i].id === id) return [i];
    const j = childrenOf(items[i]).findIndex((child) => child.id === id);
    if (j >= 0) return [i, j];
  }
  return null;
}

function nodeAt(items: readonly TaskNode[], path: Path): TaskNode {
  return path.length === 1 ? items[path[0]] : childrenOf(items[path[0]])[path[1]];
}

function remove(items: readonly TaskNode[], path: Path): TaskNode[] {
  const next = [...items];
  if (path.length === 1) next.splice(path[0], 1);
  else {
    const kids = [...childrenOf(next[path[0]])];
    kids.splice(path[1], 1);
    next[path[0]] = { ...next[path[0]], children: kids };
  }
  return next;
}

function insert(items: readonly TaskNode[], path: Path, node: TaskNode): TaskNode[] {
  const next = [...items];
  if (path.length === 1) next.splice(path[0], 0, node);
  else {
    const kids = [...childrenOf(next[path[0]])];
    const { children: _none, ...task } = node;
    kids.splice(path[1], 0, { ...task, parent_task_id: next[path[0]].id });
    next[path[0]] = { ...next[path[0]], children: kids };
  }
  return next;
}

/** Removes the task at `from` and puts it at `to`, a path read on the tree without it. */
function relocate(items: readonly TaskNode[], from: Path, to: (without: TaskNode[]) => Path | null): TaskNode[] | null {
  const node = nodeAt(items, from);
  const without = remove(items, from);
  const target = to(without);
  if (!target) return null;
  const placed = target.length === 1 ? { ...node, parent_task_id: null, children: childrenOf(node) } : node;
  return insert(without, target, placed);
}

/**
 * The tree after the dragged task moved over another row: it takes that row's place among that
 * row's siblings (after it when it came from above in the same list, before it otherwise). Moving
 * down over an expanded group's head puts a task without sub-tasks in as its first sub-task; a
 * task with sub-tasks moved over a sub-task takes the place of that sub-task's parent instead.
 * Null when nothing changes.
 */
export function moveOver(
  items: readonly TaskNode[],
  dragId: number,
  overId: number,
  collapsed: ReadonlySet<number>,
  downward: boolean,
): TaskNode[] | null {
  if (dragId === overId) return null;
  const from = pathOf(items, dragId);
  let over = pathOf(items, overId);
  if (!from || !over) return null;
  const dragged = nodeAt(items, from);
  const hasKids = childrenOf(dragged).length > 0;
  if (hasKids && over.length === 2) {
    over = [over[0]];
    if (items[over[0]].id === dragId) return null;
  }
  const overNode = nodeAt(items, over);
  const overId2 = overNode.id;

  if (downward && over.length === 1 && !hasKids && childrenOf(overNode).length > 0 && !collapsed.has(overNode.id)) {
    return relocate(items, from, (without) => {
      const p = pathOf(without, overId2);
      return p ? [p[0], 0] : null;
    });
  }
  const sameList = from.length === over.length && (from.length === 1 || from[0] === over[0]);
  return relocate(items, from, (without) => {
    const p = pathOf(without, overId2);
    if (!p) return null;
    const after = sameList && downward ? 1 : 0;
    return p.length === 1 ? [p[0] + after] : [p[0], p[1] + after];
  });
}

/**
 * The tree after a sideways pull. Right: the last sub-task of the sibling just above, for a
 * task without sub-tasks that is not the first of its siblings, when that sibling is expanded or
 * has no sub-tasks. Left: a sub-task leaves its group, right after it, when it is the last one.
 * Null when the pull changes nothing.
 */
export function shiftLevel(
  items: readonly TaskNode[],
  dragId: number,
  direction: 'right' | 'left',
  collapsed: ReadonlySet<number>,
): TaskNode[] | null {
  const from = pathOf(items, dragId);
  if (!from) return null;
  const dragged = nodeAt(items, from);
  if (direction === 'right') {
    if (from.length !== 1 || from[0] === 0 || childrenOf(dragged).length > 0) return null;
    const above = items[from[0] - 1];
    if (childrenOf(above).length > 0 && collapsed.has(above.id)) return null;
    return relocate(items, from, () => [from[0] - 1, childrenOf(above).length]);
  }
  if (from.length !== 2 || from[1] !== childrenOf(items[from[0]]).length - 1) return null;
  return relocate(items, from, () => [from[0] + 1]);
}

/**
 * The horizontal pull of a drag, counted in one direction: a turn of the pointer starts it
 * afresh, and so does each change of level.
 */
export interface Pull {
  shift: number;
  lastX: number;
}

export function startPull(x: number): Pull {
  return { shift: 0, lastX: x };
}

/** The pull after the pointer reached `x`, and the level change it asks for, if any. */
export function pullTo(pull: Pull, x: number): { pull: Pull; change: 'right' | 'left' | null } {
  const dx = x - pull.lastX;
  const shift = (dx >= 0 && pull.shift >= 0) || (dx <= 0 && pull.shift <= 0) ? pull.shift + dx : 0;
  if (Math.abs(shift) > LEVEL_PULL_PX) return { pull: { shift: 0, lastX: x }, change: shift > 0 ? 'right' : 'left' };
  return { pull: { shift, lastX: x }, change: null };
}

/** What the list reports at the drop: the listed tree and where the dragged task now is. */
export function arrangementOf(items: readonly TaskNode[], dragId: number): Arrangement | null {
  const targetPath = pathOf(items, dragId);
  return targetPath ? { items, targetPath } : null;
}

/** A task's name as read out: an unnamed task is still something to hear. */
export function spokenName(task: Pick<TaskNode, 'text'>): string {
  return task.text.trim() === '' ? 'a task without a name' : task.text;
}

/**
 * Where a task stands in the listed tree, as read out to a screen reader: "task 3 of 12", or
 * "sub-task 1 of 2 under Plan".
 */
export function placeText(items: readonly TaskNode[], id: number): string {
  const path = pathOf(items, id);
  if (!path) return '';
  if (path.length === 1) return `task ${path[0] + 1} of ${items.length}`;
  const parent = items[path[0]];
  return `sub-task ${path[1] + 1} of ${childrenOf(parent).length} under ${spokenName(parent)}`;
}
