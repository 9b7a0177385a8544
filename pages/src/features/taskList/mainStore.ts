// The main window's page state: the sprint on display, its task tree, the active task (the
// tracked one, which may belong to another sprint: see tracking.ts), the sprint's time entries, the sprint list, the one field being edited and the search text.
// Components read fields through selectors so that a change redraws only its readers.
import { create } from 'zustand';
import { invoke } from '../../shared/bridge/contract';
import { reasonText } from '../../shared/notices/failureText';
import type { Sprint, Task, TaskNode, TimeEntry } from '../../shared/bridge/records';
import { withoutEntriesOf } from './entryIndex';
import { appendSubtask, buildTaskTree, removeTask, replaceTask, subtreeIds } from './taskTree';
import { showAlert } from '../../shared/notices/notices';
import { storedCopies } from './storedCopies';
import { readTracking } from '../tracking/trackingStore';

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
  /** The groups whose sub-tasks are hidden in the list; every group starts expanded. */
  collapsedTasks: ReadonlySet<number>;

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
  setCollapsed(taskId: number, collapsed: boolean): void;
}

export const initialMainState = {
  sprint: null,
  sprints: [],
  tasks: [],
  activeTask: null,
  editingTask: null,
  timeEntries: [],
  searchQuery: '',
  collapsedTasks: new Set<number>() as ReadonlySet<number>,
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
  setCollapsed: (taskId, collapsed) =>
    set((s) => {
      if (s.collapsedTasks.has(taskId) === collapsed) return {};
      const next = new Set(s.collapsedTasks);
      if (collapsed) next.add(taskId);
      else next.delete(taskId);
      return { collapsedTasks: next };
    }),
}));

/** Logs a failed read that the page can do without (the console only). */
export function logFailure(what: string): (error: unknown) => void {
  return (error) => console.error(`${what} failed:`, error);
}

/** The text shown when the sprint on display cannot be read. */
export const SPRINT_NOT_LOADED = 'Could not load the sprint';

/**
 * Fills the store for one sprint (an absent or zero id: the latest sprint). The sprint list is
 * fetched on its own; the other steps run in turn, and a failed step ends the sequence with the
 * fields of the earlier steps kept and says so in the page's notices. Resolves when the last step has answered or one failed.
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
    storedCopies.rememberSprint(sprint);
    // On a fresh database the list is read before the latest sprint is created: read it again
    // so that the selector names the sprint on display.
    void listed.then((sprints) => {
      if (sprints && !sprints.some((s) => s.id === sprint.id)) {
        invoke('get_sprints').then(store.setSprints, logFailure('get_sprints'));
      }
    });
    const flat = await invoke('js_get_tasks', { sprintId: sprint.id });
    storedCopies.resetTasks(flat);
    store.setTasks(buildTaskTree(flat));
    // What is tracked is read from every sprint, not only the one shown: a timer left running
    // in another sprint stays in view and can be stopped from here.
    const sprints = (await listed) ?? [];
    await readTracking([sprint, ...sprints.filter((s) => s.id !== sprint.id)], flat);
    store.setTimeEntries(await invoke('get_time_entries_for_sprint', { selectedSprintId: sprint.id }));
  } catch (error) {
    logFailure('loading the sprint')(error);
    // Without it the window would show an empty or stale list as if it were the sprint.
    showAlert(`${SPRINT_NOT_LOADED}: ${reasonText(error)}`);
  }
}
