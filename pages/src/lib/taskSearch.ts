// Which top-level tasks the main window lists for a search text.
import type { TaskNode } from './records';
import { childrenOf } from './taskTree';

/**
 * The top-level nodes whose text, or the text of one of their sub-tasks, contains the query
 * (both lower-cased), in their order and each with all its sub-tasks. An empty query lists all.
 */
export function filterTasks(tasks: readonly TaskNode[], query: string): TaskNode[] {
  if (query === '') return tasks as TaskNode[];
  const needle = query.toLowerCase();
  const matches = (text: string) => text.toLowerCase().includes(needle);
  return tasks.filter((node) => matches(node.text) || childrenOf(node).some((child) => matches(child.text)));
}

export const NO_TASKS_TEXT = 'No tasks in this sprint yet. Add one with the + button above.';
export const noMatchText = (query: string) => `No task matches “${query}”.`;

/** What the list says when it lists nothing for this query; null when it lists something. */
export function emptyListText(tasks: readonly TaskNode[], query: string): string | null {
  if (tasks.length === 0) return NO_TASKS_TEXT;
  return filterTasks(tasks, query).length === 0 ? noMatchText(query) : null;
}
