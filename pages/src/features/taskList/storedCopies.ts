// The main window's last copies of what the database holds: the sprint as last read or
// answered and each task as last read or written with success. A refused write is put back
// from these, never from what the page itself last drew.
import type { Sprint, Task, TaskNode } from '../../shared/bridge/records';

const tasks = new Map<number, Task>();
let sprint: Sprint | null = null;

function plain(task: Task | TaskNode): Task {
  const { children: _children, ...record } = task as TaskNode;
  return record;
}

export const storedCopies = {
  /** The sprint's tasks as just read: every older copy goes. */
  resetTasks(flat: readonly Task[]): void {
    tasks.clear();
    for (const task of flat) tasks.set(task.id, plain(task));
  },
  rememberTask(task: Task | TaskNode): void {
    tasks.set(task.id, plain(task));
  },
  forgetTask(id: number): void {
    tasks.delete(id);
  },
  task(id: number): Task | undefined {
    return tasks.get(id);
  },
  rememberSprint(stored: Sprint | null): void {
    sprint = stored;
  },
  sprint(): Sprint | null {
    return sprint;
  },
  /** For tests: a page starts with nothing known. */
  reset(): void {
    tasks.clear();
    sprint = null;
  },
};
