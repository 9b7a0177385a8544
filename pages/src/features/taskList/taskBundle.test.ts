import { describe, expect, it } from 'vitest';
import type { Task, TimeEntry } from '../../shared/bridge/records';
import { deleteSecondLine } from './taskBundle';

const task = (id: number) => ({ id }) as Task;
const entry = (minutes: number) =>
  ({ created_at: '2026-01-15 09:00:00', ended_at: `2026-01-15 ${String(9 + Math.floor(minutes / 60)).padStart(2, '0')}:${String(minutes % 60).padStart(2, '0')}:00` }) as TimeEntry;

describe('the delete question\'s second line', () => {
  it.each([
    ['a task alone', [task(1)], [], null],
    ['with entries', [task(1)], [entry(120), entry(80)], 'With it go 3h 20m of time entries.'],
    ['with one sub-task', [task(1), task(2)], [], 'With it go 1 sub-task.'],
    ['with sub-tasks and entries', [task(1), task(2), task(3)], [entry(45)], 'With it go 2 sub-tasks and 0h 45m of time entries.'],
  ])('%s', (_name, tasks, time_entries, line) => {
    expect(deleteSecondLine({ tasks, time_entries })).toBe(line);
  });
});
