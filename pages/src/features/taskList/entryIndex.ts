// The sprint's time entries grouped by task, built once per list of entries so that every row
// finds its own without reading the whole list.
import type { TimeEntry } from '../../shared/bridge/records';

const NONE: readonly TimeEntry[] = [];
const cache = new WeakMap<readonly TimeEntry[], Map<number, TimeEntry[]>>();

/** The entries of one task in list order, as `getTimeEntriesForTaskId` answers them. */
export function entriesByTask(entries: readonly TimeEntry[]): (taskId: number) => readonly TimeEntry[] {
  let index = cache.get(entries);
  if (!index) {
    index = new Map();
    for (const entry of entries) {
      const list = index.get(entry.task_id);
      if (list) list.push(entry);
      else index.set(entry.task_id, [entry]);
    }
    cache.set(entries, index);
  }
  const built = index;
  return (taskId) => built.get(taskId) ?? NONE;
}

/** The entries without those of the given tasks; the same list when none goes. */
export function withoutEntriesOf(entries: readonly TimeEntry[], taskIds: readonly number[]): TimeEntry[] {
  const gone = new Set(taskIds);
  const kept = entries.filter((entry) => !gone.has(entry.task_id));
  return kept.length === entries.length ? (entries as TimeEntry[]) : kept;
}
