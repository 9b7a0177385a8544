// The task list as the rows a user sees, top to bottom: the listed top-level tasks, each followed
// by its sub-tasks unless its group is collapsed. The list draws only the rows on screen, so it
// needs them flat, each knowing its level and its place among its siblings.
import type { Task, TaskNode } from '../../shared/bridge/records';
import { filterTasks } from './taskSearch';
import { childrenOf } from './taskTree';

export interface TaskRowModel {
  task: TaskNode;
  /** 0 for a top-level task, 1 for a sub-task. */
  depth: 0 | 1;
  /** The id of the group a sub-task is in; null at the top level. */
  parentId: number | null;
  /** The row's place among its listed siblings, from 0. */
  index: number;
  /** How many listed siblings the row has, itself included. */
  setSize: number;
  /** Whether the row heads a group of sub-tasks (and so shows a collapse toggle). */
  hasChildren: boolean;
}

/** The rows listed for a search text, with the sub-tasks of collapsed groups left out. */
export function visibleRows(tree: readonly TaskNode[], query: string, collapsed: ReadonlySet<number>): TaskRowModel[] {
  const listed = filterTasks(tree, query);
  const rows: TaskRowModel[] = [];
  listed.forEach((node, index) => {
    const children = childrenOf(node);
    rows.push({ task: node, depth: 0, parentId: null, index, setSize: listed.length, hasChildren: children.length > 0 });
    if (collapsed.has(node.id)) return;
    children.forEach((child: Task, j) =>
      rows.push({ task: child, depth: 1, parentId: node.id, index: j, setSize: children.length, hasChildren: false }),
    );
  });
  return rows;
}
