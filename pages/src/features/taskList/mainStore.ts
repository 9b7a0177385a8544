// The main window's page state: the sprint on display, its task tree, the active task (the
// tracked one, which may belong to another sprint: see ../tracking/trackingStore.ts), the sprint's time entries, the sprint list, the one field being edited and the search text.
// Components read fields through selectors so that a change redraws only its readers.
import { create } from 'zustand';
import type { Sprint, Task, TaskNode, TimeEntry } from '../../shared/bridge/records';
import { withoutEntriesOf } from './entryIndex';
import { appendSubtask, removeTask, replaceTask, subtreeIds } from './taskTree';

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
