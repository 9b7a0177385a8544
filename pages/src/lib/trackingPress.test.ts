import { describe, expect, it } from 'vitest';
import type { Sprint } from './records';
import { pressCommand, trackedTaskId, type PressCommand, type PressIntent } from './trackingPress';
import { makeSprint } from '../test/records';

describe('what a press sends', () => {
  it.each<[PressIntent, number, number | null, PressCommand]>([
    ['start', 1, null, { send: true, previousId: null, start: true }],
    ['start', 1, 2, { send: true, previousId: 2, start: true }],
    ['start', 1, 1, { send: false }],
    ['stop', 1, 1, { send: true, previousId: 1, start: false }],
    ['stop', 1, null, { send: false }],
    ['stop', 1, 2, { send: false }],
  ])('%s of task %i while %s is tracked', (intent, taskId, trackedId, expected) => {
    expect(pressCommand(intent, taskId, trackedId)).toEqual(expected);
  });

  const sprint = (active_task_id: number | null, active_task_started_at: string | null): Sprint =>
    makeSprint({ active_task_id, active_task_started_at, created_at: '2026-12-14 08:00:00', updated_at: '2026-12-14 08:00:00' });

  it.each<[string, Sprint | null, number | null]>([
    ['no sprint', null, null],
    ['a task with its start', sprint(3, '2026-12-14 09:00:00'), 3],
    ['a start whose task was deleted', sprint(null, '2026-12-14 09:00:00'), null],
    ['a task without a start', sprint(3, null), null],
  ])('the tracked task of %s', (_, given, expected) => {
    expect(trackedTaskId(given)).toBe(expected);
  });
});
