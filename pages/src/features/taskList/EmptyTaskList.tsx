// What the list area says when it lists nothing: a sprint without tasks, or a search that
// matches none. Drawn beside the list, so the list itself stays as it is.
import { useMemo } from 'react';
import { emptyListText } from './taskSearch';
import { initialMainState, useMainStore } from './mainStore';

export function EmptyTaskList() {
  const tasks = useMainStore((s) => s.tasks);
  const query = useMainStore((s) => s.searchQuery);
  // Until the first sprint's tasks arrive the store holds its initial list: say nothing yet
  // rather than "no tasks" for a moment.
  const loaded = tasks !== initialMainState.tasks;
  const text = useMemo(() => (loaded ? emptyListText(tasks, query) : null), [loaded, tasks, query]);
  if (text === null) return null;
  return (
    <p role="status" className="mt-6 px-4 text-center text-sm text-neutral-500 dark:text-neutral-400">
      {text}
    </p>
  );
}
