import { describe, expect, it } from 'vitest';
import type { Sprint, TaskNode } from '../../shared/bridge/records';
import { LatestWrites, sprintAsStored, taskAsStored } from './rollback';
import { makeSprint, makeTask } from '../../test/records';

const task = (fields: Partial<TaskNode> = {}): TaskNode => ({
  ...makeTask({ id: 1, text: 'Stored', time_estimate_in_minutes: 60, created_at: '2026-12-14 09:00:00', updated_at: '2026-12-14 09:00:00' }),
  ...fields,
});

describe('putting a refused write back', () => {
  it.each<[string, Partial<TaskNode>]>([
    ['a name', { text: 'Typed' }],
    ['an estimate', { time_estimate_in_minutes: 90 }],
    ['a completed flag', { is_completed: true }],
    ['a blocked flag', { is_blocked: true }],
    ['every edited field at once', { text: 'Typed', time_estimate_in_minutes: 5, is_completed: true, is_blocked: true }],
  ])('restores %s from the stored copy and keeps the place and the sub-tasks', (_, edit) => {
    const children = [task({ id: 2, parent_task_id: 1 })];
    const shown = task({ ...edit, order: 3, children });
    const back = taskAsStored(shown, task());
    expect(back).toEqual(task({ order: 3, children }));
    expect(back.children).toBe(children);
  });

  it('restores the note and the start of the sprint, not its tracking', () => {
    const stored: Sprint = makeSprint({
      id: 4,
      active_task_id: 1,
      active_task_started_at: '2026-12-14 09:00:00',
      active_task_note: 'stored',
      created_at: '2026-12-14 08:00:00',
      updated_at: '2026-12-14 08:00:00',
    });
    const shown = { ...stored, active_task_id: 2, active_task_note: 'typed', active_task_started_at: '2026-12-14 08:45:00' };
    expect(sprintAsStored(shown, stored)).toEqual({ ...stored, active_task_id: 2 });
  });

  it('tells the latest write of a record from an older one, per record', () => {
    const writes = new LatestWrites<number>();
    const first = writes.begin(1);
    const other = writes.begin(2);
    expect(writes.isLatest(1, first)).toBe(true);
    const second = writes.begin(1);
    expect([writes.isLatest(1, first), writes.isLatest(1, second), writes.isLatest(2, other)]).toEqual([false, true, true]);
  });
});
