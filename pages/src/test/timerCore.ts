// The core's tracking commands, for the tests' small databases: one timer in the whole database
// (a start closes whatever runs, in any sprint), and every other write refused as a conflict
// unless the stored timer is the one it names (task and start; a note also its old note).
import { CommandError } from '../shared/bridge/commandError';
import type { Sprint, Task, TimeEntry, TimerChange } from '../shared/bridge/records';
import type { CommandHandlers } from './fakeBridge';

export type TimerCommand = 'start_task' | 'stop_tracking' | 'discard_idle_time' | 'set_tracking_note' | 'move_tracking_start';

export interface TimerData {
  sprints: Sprint[];
  tasks: Task[];
  entries: TimeEntry[];
}

const idle = (sprint: Sprint): Sprint => ({ ...sprint, active_task_id: null, active_task_started_at: null, active_task_note: null });
const runs = (sprint: Sprint) => sprint.active_task_id !== null && sprint.active_task_started_at !== null;

/**
 * Handlers over `data()` (changed in place). `now` is the stored reading a write takes as the
 * current time; `before` runs first with the command and may throw to refuse it.
 */
export function timerHandlers(
  data: () => TimerData,
  { now = () => '2026-12-14 10:00:00', before = () => {} }: { now?: () => string; before?: (command: TimerCommand) => void } = {},
): CommandHandlers {
  let nextEntry = 500;
  const put = (sprint: Sprint) => {
    const d = data();
    d.sprints = d.sprints.map((s) => (s.id === sprint.id ? sprint : s));
    return { ...sprint };
  };
  const close = (sprint: Sprint, note: string | null, end: string | null, then: Sprint): TimerChange => {
    let closed: TimeEntry | null = null;
    if (end !== null) {
      closed = { id: nextEntry++, task_id: sprint.active_task_id!, note, created_at: sprint.active_task_started_at!, ended_at: end, updated_at: now() };
      data().entries.push(closed);
    }
    return { before: { ...sprint }, after: put(then), closed };
  };
  const expected = (what: string, taskId: number, startedAt: string): Sprint => {
    const found = data().sprints.find((s) => runs(s) && s.active_task_id === taskId && s.active_task_started_at === startedAt);
    if (found) return found;
    const running = data().sprints.find(runs);
    const state = running ? `the timer now runs for task #${running.active_task_id} since ${running.active_task_started_at}` : 'no task is being tracked';
    throw new CommandError('conflict', `${what}: the timer changed since (${state}).`);
  };
  return {
    start_task: ({ taskId }) => {
      before('start_task');
      const task = data().tasks.find((t) => t.id === taskId);
      if (!task) throw new CommandError('not_found', `The timer was not started: there is no task with id ${taskId}.`);
      const changes: TimerChange[] = [];
      for (const sprint of data().sprints.filter((s) => runs(s) && s.id !== task.sprint_id)) {
        changes.push(close(sprint, sprint.active_task_note, now(), idle(sprint)));
      }
      const own = data().sprints.find((s) => s.id === task.sprint_id)!;
      if (runs(own) && own.active_task_id === taskId) return changes;
      const started = { ...own, active_task_id: taskId, active_task_started_at: now() };
      changes.push(runs(own) ? close(own, own.active_task_note, now(), started) : { before: { ...own }, after: put(started), closed: null });
      return changes;
    },
    stop_tracking: ({ taskId, startedAt, note }) => {
      before('stop_tracking');
      const sprint = expected('The timer was not stopped', taskId, startedAt);
      return close(sprint, note ?? sprint.active_task_note, now(), idle(sprint));
    },
    discard_idle_time: ({ taskId, startedAt, idleSince, carryOn }) => {
      before('discard_idle_time');
      const sprint = expected('The time away was not discarded', taskId, startedAt);
      const end = idleSince < now() ? idleSince : now();
      const then = carryOn ? { ...sprint, active_task_started_at: now() } : idle(sprint);
      return close(sprint, sprint.active_task_note, end > startedAt ? end : null, then);
    },
    set_tracking_note: ({ taskId, startedAt, oldNote, note }) => {
      before('set_tracking_note');
      const sprint = expected('The note was not saved', taskId, startedAt);
      if ((sprint.active_task_note ?? '') !== (oldNote ?? '')) {
        throw new CommandError('conflict', `The note was not saved: the note was changed meanwhile to "${sprint.active_task_note ?? ''}".`);
      }
      return put({ ...sprint, active_task_note: note ?? null });
    },
    move_tracking_start: ({ taskId, startedAt, newStart }) => {
      before('move_tracking_start');
      const sprint = expected('The start of the timer was not moved', taskId, startedAt);
      if (newStart > now()) throw new CommandError('invalid', `The start of the timer was not moved: the new start ${newStart} is later than now.`);
      return put({ ...sprint, active_task_started_at: newStart });
    },
  };
}
