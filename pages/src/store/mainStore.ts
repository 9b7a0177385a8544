// The main window's page state: the sprint on display, its task tree, the active task (the
// tracked one, which may belong to another sprint: see tracking.ts), the sprint's time entries, the sprint list, the one field being edited and the search text.
// Components read fields through selectors so that a change redraws only its readers.
import { create } from 'zustand';
import { invoke } from '../lib/contract';
import type { Sprint, Task, TaskNode, TimeEntry } from '../lib/records';
import { withoutEntriesOf } from '../lib/entryIndex';
import { appendSubtask, buildTaskTree, removeTask, replaceTask, subtreeIds } from '../lib/taskTree';
import { readTracking } from './tracking';

export type EditingKey = 'text' | 'time';

export interface EditingTask {
  id: number;
  key: EditingKey;
}

export interface MainState {
  sprint: Sprint | null;
  sprints: Sprint[];
  tasks: TaskNode[];
  activeTask: Task | null;
  editingTask: EditingTask | null;
  timeEntries: TimeEntry[];
  searchQuery: string;

  setSprint(sprint: Sprint | null): void;
  setSprints(sprints: Sprint[]): void;
  setTasks(tasks: TaskNode[]): void;
  setActiveTask(task: Task | null): void;
  toggleActiveTask(task: Task): void;
  updateTask(task: Task | TaskNode): void;
  addNewTask(task: Task): void;
  addNewSubtask(parent: Task, subtask: Task): void;
  deleteTask(task: Task): void;
  setEditingTask(id: number, key: EditingKey): void;
  clearEditingTask(): void;
  setTimeEntries(entries: TimeEntry[]): void;
  addTimeEntry(entry: TimeEntry): void;
  getTimeEntriesForTaskId(taskId: number): TimeEntry[];
  setSearchQuery(query: string): void;
}

export const initialMainState = {
  sprint: null,
  sprints: [],
  tasks: [],
  activeTask: null,
  editingTask: null,
  timeEntries: [],
  searchQuery: '',
} satisfies Partial<MainState>;

export const useMainStore = create<MainState>()((set, get) => ({
  ...initialMainState,

  setSprint: (sprint) => set({ sprint }),
  setSprints: (sprints) => set({ sprints }),
  setTasks: (tasks) => set({ tasks }),
  setActiveTask: (activeTask) => set({ activeTask }),
  toggleActiveTask: (task) => set((s) => ({ activeTask: s.activeTask?.id === task.id ? null : task })),
  updateTask: (task) => set((s) => ({ tasks: replaceTask(s.tasks, task) })),
  addNewTask: (task) => set((s) => ({ tasks: [...s.tasks, task], editingTask: { id: task.id, key: 'text' } })),
  addNewSubtask: (parent, subtask) =>
    set((s) => ({ tasks: appendSubtask(s.tasks, parent.id, subtask), editingTask: { id: subtask.id, key: 'text' } })),
  // The core deletes the entries with their tasks: the strip and the figures drop them too.
  deleteTask: (task) =>
    set((s) => ({ tasks: removeTask(s.tasks, task.id), timeEntries: withoutEntriesOf(s.timeEntries, subtreeIds(s.tasks, task.id)) })),
  setEditingTask: (id, key) => set({ editingTask: { id, key } }),
  clearEditingTask: () => set({ editingTask: null }),
  setTimeEntries: (timeEntries) => set({ timeEntries }),
  addTimeEntry: (entry) => set((s) => ({ timeEntries: [...s.timeEntries, entry] })),
  getTimeEntriesForTaskId: (taskId) => get().timeEntries.filter((entry) => entry.task_id === taskId),
  setSearchQuery: (searchQuery) => set({ searchQuery }),
}));

/** Logs a failed command; the page shows the user nothing for it. */
export function logFailure(what: string): (error: unknown) => void {
  return (error) => console.error(`${what} failed:`, error);
}

/**
 * Fills the store for one sprint (an absent or zero id: the latest sprint). The sprint list is
 * fetched on its own; the other steps run in turn, and a failed step ends the sequence with the
 * fields of the earlier steps kept. Resolves when the last step has answered or one failed.
 */
export async function loadSprint(sprintId?: number | null): Promise<void> {
  const store = useMainStore.getState();
  const listed = invoke('get_sprints').then(
    (sprints) => {
      store.setSprints(sprints);
      return sprints;
    },
    (error: unknown) => {
      logFailure('get_sprints')(error);
      return null;
    },
  );
  try {
    const sprint = sprintId ? await invoke('get_sprint', { sprintId }) : await invoke('js_get_latest_sprint');
    store.setSprint(sprint);
    // On a fresh database the list is read before the latest sprint is created: read it again
    // so that the selector names the sprint on display.
    void listed.then((sprints) => {
      if (sprints && !sprints.some((s) => s.id === sprint.id)) {
        invoke('get_sprints').then(store.setSprints, logFailure('get_sprints'));
      }
    });
    const flat = await invoke('js_get_tasks', { sprintId: sprint.id });
    store.setTasks(buildTaskTree(flat));
    // What is tracked is read from every sprint, not only the one shown: a timer left running
    // in another sprint stays in view and can be stopped from here.
    const sprints = (await listed) ?? [];
    await readTracking([sprint, ...sprints.filter((s) => s.id !== sprint.id)], flat);
    store.setTimeEntries(await invoke('get_time_entries_for_sprint', { selectedSprintId: sprint.id }));
  } catch (error) {
    logFailure('loading the sprint')(error);
  }
}
