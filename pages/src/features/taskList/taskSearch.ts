// Which top-level tasks the main window lists for a search text.
import type { TaskNode } from '../../shared/bridge/records';
import { childrenOf } from './taskTree';

/**
 * The lower-cased texts of each top-level node and its sub-tasks, made once per tree: a keystroke
 * in the search then compares prepared text instead of lower-casing thousands of names again.
 */
export interface SearchIndex {
  nodes: readonly TaskNode[];
  texts: readonly (readonly string[])[];
}

const indexes = new WeakMap<readonly TaskNode[], SearchIndex>();

/** The index of a tree, kept for as long as the tree object itself. */
export function searchIndex(tasks: readonly TaskNode[]): SearchIndex {
  let index = indexes.get(tasks);
  if (!index) {
    index = {
      nodes: tasks,
      texts: tasks.map((node) => [node.text.toLowerCase(), ...childrenOf(node).map((child) => child.text.toLowerCase())]),
    };
    indexes.set(tasks, index);
  }
  return index;
}

/**
 * The top-level nodes whose text, or the text of one of their sub-tasks, contains the query
 * (both lower-cased), in their order and each with all its sub-tasks. An empty query lists all.
 */
export function filterTasks(tasks: readonly TaskNode[], query: string): TaskNode[] {
  if (query === '') return tasks as TaskNode[];
  const needle = query.toLowerCase();
  const { nodes, texts } = searchIndex(tasks);
  return nodes.filter((_node, i) => texts[i].some((text) => text.includes(needle)));
}

export const NO_TASKS_TEXT = 'No tasks in this sprint yet. Add one with the + button above.';
export const noMatchText = (query: string) => `No task matches “${query}”.`;

/** What the list says when it lists nothing for this query; null when it lists something. */
export function emptyListText(tasks: readonly TaskNode[], query: string): string | null {
  if (tasks.length === 0) return NO_TASKS_TEXT;
  return filterTasks(tasks, query).length === 0 ? noMatchText(query) : null;
}
