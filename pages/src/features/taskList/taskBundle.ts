// What a task takes with it when it is deleted, said in the delete question's second line.
import type { TaskBundle } from '../../shared/bridge/records';
import { hoursAndMinutesText, entrySeconds } from '../../shared/time/entryDuration';

/**
 * "With it go 2 sub-tasks and 3h 20m of time entries." for a bundle read before the delete;
 * null when the task stands alone.
 */
export function deleteSecondLine(bundle: TaskBundle): string | null {
  const subTasks = bundle.tasks.length - 1;
  const seconds = bundle.time_entries.reduce((sum, entry) => sum + entrySeconds(entry), 0);
  const parts: string[] = [];
  if (subTasks > 0) parts.push(subTasks === 1 ? '1 sub-task' : `${subTasks} sub-tasks`);
  if (bundle.time_entries.length > 0) parts.push(`${hoursAndMinutesText(seconds)} of time entries`);
  return parts.length === 0 ? null : `With it go ${parts.join(' and ')}.`;
}
