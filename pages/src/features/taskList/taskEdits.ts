// The commands of a task's edits: each writes the one field the user changed, so an edit never
// carries back another field that changed meanwhile in another window or the terminal.
import { invoke } from '../../shared/bridge/contract';
import type { Task } from '../../shared/bridge/records';

/** One edit of one field of a task, as the user made it: the core writes that field only. */
export type TaskEdit =
  | { field: 'text'; value: string }
  | { field: 'time_estimate_in_minutes'; value: number }
  | { field: 'is_completed'; value: boolean }
  | { field: 'is_blocked'; value: boolean };

/** The command of an edit; with `expected`, refused when the stored value is no longer that one. */
export function sendTaskEdit(taskId: number, edit: TaskEdit, expected?: TaskEdit['value']): Promise<Task> {
  switch (edit.field) {
    case 'text':
      return invoke('rename_task', { taskId, text: edit.value, expectedText: (expected as string | undefined) ?? null });
    case 'time_estimate_in_minutes':
      return invoke('set_task_estimate', { taskId, minutes: edit.value, expectedMinutes: (expected as number | undefined) ?? null });
    case 'is_completed':
      return invoke('set_task_completed', { taskId, completed: edit.value, expectedCompleted: (expected as boolean | undefined) ?? null });
    case 'is_blocked':
      return invoke('set_task_blocked', { taskId, blocked: edit.value, expectedBlocked: (expected as boolean | undefined) ?? null });
  }
}

