// The core's field writes of a task, for the tests' small databases: each writes its one field,
// refused when the task is gone or, with an expected old value, when the stored one differs.
import { CommandError } from '../shared/bridge/commandError';
import type { Task } from '../shared/bridge/records';
import type { CommandHandlers } from './fakeBridge';

export type TaskEditCommand = 'rename_task' | 'set_task_estimate' | 'set_task_completed' | 'set_task_blocked';

/**
 * Handlers over `tasks()` (changed in place). `before` runs first with the command and may throw
 * to refuse it, as a locked database would.
 */
export function taskEditHandlers(tasks: () => Task[], before: (command: TaskEditCommand, taskId: number) => void = () => {}): CommandHandlers {
  function edit<F extends 'text' | 'time_estimate_in_minutes' | 'is_completed' | 'is_blocked'>(
    command: TaskEditCommand,
    taskId: number,
    field: F,
    value: Task[F],
    expected: Task[F] | null | undefined,
  ): Task {
    before(command, taskId);
    const task = tasks().find((t) => t.id === taskId);
    if (!task) throw new Error(`The task was not changed: there is no task with id ${taskId}.`);
    if (expected !== null && expected !== undefined && task[field] !== expected) {
      throw new Error('The task was not changed: it was changed elsewhere since.');
    }
    task[field] = value;
    return { ...task };
  }
  return {
    rename_task: ({ taskId, text, expectedText }) => edit('rename_task', taskId, 'text', text, expectedText),
    set_task_estimate: ({ taskId, minutes, expectedMinutes }) => {
      if (minutes < 0 || minutes > 600_000) throw new CommandError('invalid', 'The estimate was not stored: it must be from 0 to 10,000 hours.');
      return edit('set_task_estimate', taskId, 'time_estimate_in_minutes', minutes, expectedMinutes);
    },
    set_task_completed: ({ taskId, completed, expectedCompleted }) => edit('set_task_completed', taskId, 'is_completed', completed, expectedCompleted),
    set_task_blocked: ({ taskId, blocked, expectedBlocked }) => edit('set_task_blocked', taskId, 'is_blocked', blocked, expectedBlocked),
  };
}
