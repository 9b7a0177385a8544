import { describe, expect, it } from 'vitest';
import type { Sprint } from '../../shared/bridge/records';
import { expectedTimer, pressCommand, trackedTaskId, type PressCommand, type PressIntent } from './trackingPress';
import { makeSprint } from '../../test/records';

const sprint = (active_task_id: number | null, active_task_started_at: string | null): Sprint =>
  makeSprint({ active_task_id, active_task_started_at, created_at: '2026-12-14 08:00:00', updated_at: '2026-12-14 08:00:00' });

describe('what a press sends', () => {
  const at = '2026-12-14 09:00:00';
  it.each<[PressIntent, number, Sprint | null, PressCommand]>([
    ['start', 1, null, { send: 'start', taskId: 1 }],
    ['start', 1, sprint(null, null), { send: 'start', taskId: 1 }],
    // Whatever runs is closed by the core: the start names no other timer.
    ['start', 1, sprint(2, at), { send: 'start', taskId: 1 }],
    ['start', 1, sprint(1, at), { send: 'nothing' }],
    ['stop', 1, sprint(1, at), { send: 'stop', expected: { taskId: 1, startedAt: at } }],
    ['stop', 1, null, { send: 'nothing' }],
    ['stop', 1, sprint(2, at), { send: 'nothing' }],
    ['stop', 1, sprint(1, null), { send: 'nothing' }],
  ])('%s of task %i while %j is tracked', (intent, taskId, tracked, expected) => {
    expect(pressCommand(intent, taskId, tracked)).toEqual(expected);
  });

  it.each<[string, Sprint | null, number | null]>([
    ['no sprint', null, null],
    ['a task with its start', sprint(3, '2026-12-14 09:00:00'), 3],
    ['a start whose task was deleted', sprint(null, '2026-12-14 09:00:00'), null],
    ['a task without a start', sprint(3, null), null],
  ])('the tracked task of %s', (_, given, expected) => {
    expect(trackedTaskId(given)).toBe(expected);
    expect(expectedTimer(given)).toEqual(expected === null ? null : { taskId: expected, startedAt: given!.active_task_started_at });
  });
});
