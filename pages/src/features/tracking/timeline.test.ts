import { describe, expect, it } from 'vitest';
import type { TaskNode, TimeEntry } from '../../shared/bridge/records';
import { londonToInstant } from '../../shared/time/london';
import { formatStored, parseStored } from '../../shared/time/stored';
import type { RunningInterval } from './timers';
import { HOUR_MARKS, placement, sameTaskNames, timelineItems, tooltipTimeFormat, workingDayAt } from './timeline';
import { makeEntry } from '../../test/records';

// Dates in London winter (GMT, stored = London) and summer (BST, stored = London - 1h).
const WINTER = { year: 2026, month: 1, day: 15 };
const SUMMER = { year: 2026, month: 6, day: 15 };
type Day = typeof WINTER;

/** The stored reading of a London wall-clock time "HH:mm" on a day. */
function stored(day: Day, time: string): string {
  const [hour, minute] = time.split(':').map(Number);
  return formatStored(londonToInstant({ ...day, hour, minute, second: 0 }));
}

const at = (day: Day, time: string) => parseStored(stored(day, time));

let nextId = 1;
function entry(day: Day, from: string, to: string, taskId = 1): TimeEntry {
  const id = nextId++;
  return makeEntry({ id, task_id: taskId, created_at: stored(day, from), ended_at: stored(day, to) });
}

const task = (id: number, text: string, children: TaskNode[] = []): TaskNode =>
  ({ id, text, children, parent_task_id: null, order: 0 }) as unknown as TaskNode;

const london = tooltipTimeFormat('en-GB');

/** The items as readable London times, for comparing with the cases. */
function shown(entries: TimeEntry[], day: Day, now: string, tasks: TaskNode[] = [task(1, 'Write')], running: RunningInterval | null = null) {
  const items = timelineItems(entries, tasks, at(day, now), running);
  return {
    entries: items.entries.map((e) => `${e.taskName} ${london(e.startTime)}-${london(e.endTime)}`),
    gaps: items.gaps.map((g) => `${london(g.startTime)}-${london(g.endTime)} ${g.durationMinutes}`),
  };
}

describe.each([
  ['winter', WINTER],
  ['summer', SUMMER],
])('timeline items in London %s', (_, day) => {
  it.each([
    ['no entries', [], '12:00', { entries: [], gaps: [] }],
    [
      'one entry 10:00-11:00, computed at 12:00',
      [['10:00', '11:00']],
      '12:00',
      { entries: ['Write 10:00-11:00'], gaps: ['09:00-10:00 60', '11:00-12:00 60'] },
    ],
    [
      'an entry running past 09:00 leaves no gap before it',
      [['08:30', '09:30']],
      '09:30',
      { entries: ['Write 08:30-09:30'], gaps: [] },
    ],
    [
      'an entry after 17:00: one gap 09:00-17:00 before it, none after',
      [['17:30', '18:00']],
      '19:00',
      { entries: ['Write 17:30-18:00'], gaps: ['09:00-17:00 480'] },
    ],
    [
      'A 09:00-12:00, B 10:00-11:00, C 11:30-13:00: a gap 11:00-11:30 though A covers it',
      [['09:00', '12:00'], ['10:00', '11:00'], ['11:30', '13:00']],
      '13:00',
      { entries: ['Write 09:00-12:00', 'Write 10:00-11:00', 'Write 11:30-13:00'], gaps: ['11:00-11:30 30'] },
    ],
    [
      'entries sorted by start',
      [['14:00', '15:00'], ['10:00', '10:45']],
      '15:00',
      { entries: ['Write 10:00-10:45', 'Write 14:00-15:00'], gaps: ['09:00-10:00 60', '10:45-14:00 195'] },
    ],
    [
      'the last gap ends at 17:00 late in the day',
      [['10:00', '11:00']],
      '20:00',
      { entries: ['Write 10:00-11:00'], gaps: ['09:00-10:00 60', '11:00-17:00 360'] },
    ],
    [
      'before 09:00 no gap follows an early entry',
      [['07:00', '07:30']],
      '08:00',
      { entries: ['Write 07:00-07:30'], gaps: [] },
    ],
    [
      'touching entries leave no gap between them',
      [['09:00', '10:00'], ['10:00', '11:00']],
      '11:00',
      { entries: ['Write 09:00-10:00', 'Write 10:00-11:00'], gaps: [] },
    ],
  ])('%s', (_, spans, now, expected) => {
    const entries = (spans as string[][]).map(([from, to]) => entry(day, from, to));
    expect(shown(entries, day, now)).toEqual(expected);
  });

  it("leaves out the entries of other London days", () => {
    const yesterday = { ...day, day: day.day - 1 };
    const entries = [entry(yesterday, '10:00', '11:00'), entry(day, '00:10', '00:20'), entry(yesterday, '23:50', '23:59')];
    expect(shown(entries, day, '08:00').entries).toEqual(['Write 00:10-00:20']);
  });

  it.each([
    ['08:30', '09:30', { left: 0, width: 6.25 }],
    ['09:00', '17:00', { left: 0, width: 100 }],
    ['10:00', '11:00', { left: 12.5, width: 12.5 }],
    ['16:00', '18:00', { left: 87.5, width: 12.5 }],
    ['17:30', '18:00', { left: 106.25, width: 0 }],
    ['07:00', '08:00', { left: 0, width: 0 }],
  ])('places %s-%s at %o', (from, to, expected) => {
    const workday = workingDayAt(at(day, '12:00'));
    expect(placement(at(day, from), at(day, to), workday)).toEqual(expected);
  });
});

describe('timeline', () => {
  it('draws in British summer time an entry stored as 08:15 UTC from 09:15', () => {
    const entries: TimeEntry[] = [
      { id: 1, task_id: 1, note: null, created_at: '2026-06-15 08:15:00', ended_at: '2026-06-15 09:00:00', updated_at: '' },
    ];
    const items = timelineItems(entries, [], parseStored('2026-06-15 11:00:00'));
    expect(london(items.entries[0].startTime)).toBe('09:15');
    expect(placement(items.entries[0].startTime, items.entries[0].endTime, items.day).left).toBeCloseTo(3.125);
  });

  it('counts an entry stored late in the UTC evening on the next London day in summer', () => {
    const entries: TimeEntry[] = [
      { id: 1, task_id: 1, note: null, created_at: '2026-06-14 23:30:00', ended_at: '2026-06-14 23:45:00', updated_at: '' },
    ];
    expect(timelineItems(entries, [], parseStored('2026-06-15 09:00:00')).entries).toHaveLength(1);
    expect(timelineItems(entries, [], parseStored('2026-06-14 22:00:00')).entries).toHaveLength(0);
  });

  it('names tasks from top-level tasks and sub-tasks, and an unknown task by its id', () => {
    const tasks = [task(1, 'Write', [task(2, 'Proofread')])];
    const entries = [entry(WINTER, '09:00', '09:30', 2), entry(WINTER, '09:30', '10:00', 1), entry(WINTER, '10:00', '10:30', 77)];
    expect(shown(entries, WINTER, '11:00', tasks).entries).toEqual([
      'Proofread 09:00-09:30',
      'Write 09:30-10:00',
      'Task 77 10:00-10:30',
    ]);
  });

  it('keeps the list order of entries with equal starts', () => {
    const entries = [entry(WINTER, '10:00', '10:10', 1), entry(WINTER, '10:00', '10:20', 2)];
    const items = timelineItems(entries, [], at(WINTER, '11:00'));
    expect(items.entries.map((e) => e.taskId)).toEqual([1, 2]);
  });

  it('rounds gap lengths to the nearest minute', () => {
    const entries: TimeEntry[] = [
      { id: 1, task_id: 1, note: null, created_at: '2026-01-15 09:00:00', ended_at: '2026-01-15 09:10:29', updated_at: '' },
      { id: 2, task_id: 1, note: null, created_at: '2026-01-15 09:55:59', ended_at: '2026-01-15 10:00:00', updated_at: '' },
    ];
    expect(timelineItems(entries, [], parseStored('2026-01-15 10:00:00')).gaps.map((g) => g.durationMinutes)).toEqual([46]);
  });

  it('skips entries whose times cannot be read', () => {
    const entries: TimeEntry[] = [{ id: 1, task_id: 1, note: null, created_at: 'soon', ended_at: '2026-01-15 10:00:00', updated_at: '' }];
    expect(timelineItems(entries, [], parseStored('2026-01-15 10:00:00'))).toMatchObject({ entries: [], gaps: [] });
  });

  it.each([
    ['winter', '2026-01-15 12:00:00', '2026-01-15 09:00:00', '2026-01-15 17:00:00'],
    ['summer', '2026-06-15 12:00:00', '2026-06-15 08:00:00', '2026-06-15 16:00:00'],
    ['summer, just after London midnight', '2026-06-14 23:30:00', '2026-06-15 08:00:00', '2026-06-15 16:00:00'],
    ['the spring change day', '2026-03-29 12:00:00', '2026-03-29 08:00:00', '2026-03-29 16:00:00'],
    ['the autumn change day', '2026-10-25 12:00:00', '2026-10-25 09:00:00', '2026-10-25 17:00:00'],
  ])('the working day in %s runs 09:00-17:00 London time', (_, now, start, end) => {
    const day = workingDayAt(parseStored(now));
    expect([formatStored(day.start), formatStored(day.end)]).toEqual([start, end]);
  });

  it('puts nine hour marks from the left end to the right end', () => {
    expect(HOUR_MARKS).toEqual([0, 12.5, 25, 37.5, 50, 62.5, 75, 87.5, 100]);
  });

  it('formats tooltip times in the given locale', () => {
    const instant = parseStored('2026-06-15 13:05:00');
    expect(tooltipTimeFormat('en-GB')(instant)).toBe('14:05');
    expect(tooltipTimeFormat('en-US')(instant)).toBe('02:05 PM');
  });
});

describe('the running timer on the strip', () => {
  const tasks = [task(1, 'Write', [task(2, 'Review')])];
  it.each([
    ['after a stored entry, up to now: no gap after it', [entry(WINTER, '09:00', '10:00')], '10:30', '12:00',
      { entries: ['Write 09:00-10:00', 'Review 10:30-12:00'], gaps: ['10:00-10:30 30'] }],
    ['started before an entry that was corrected in, in start order', [entry(WINTER, '10:00', '10:15')], '09:30', '11:00',
      { entries: ['Review 09:30-11:00', 'Write 10:00-10:15'], gaps: ['09:00-09:30 30'] }],
    ['alone, in summer time', [], '09:15', '09:45',
      { entries: ['Review 09:15-09:45'], gaps: ['09:00-09:15 15'] }],
  ])('%s', (_, entries, from, now, expected) => {
    const day = _.includes('summer') ? SUMMER : WINTER;
    const running = { taskId: 2, start: at(day, from) };
    expect(shown(entries, day, now, tasks, running)).toEqual(expected);
  });

  it('is not drawn when it started on another day, nor when nothing runs', () => {
    const yesterday = { taskId: 2, start: at({ ...WINTER, day: 14 }, '16:00') };
    expect(shown([], WINTER, '10:00', tasks, yesterday).entries).toEqual([]);
    expect(shown([], WINTER, '10:00', tasks, null).entries).toEqual([]);
  });

  it('names a task of another list "Task" and its id', () => {
    expect(shown([], WINTER, '10:00', [], { taskId: 42, start: at(WINTER, '09:30') }).entries).toEqual(['Task 42 09:30-10:00']);
  });
});

describe('sameTaskNames', () => {
  const tree = [task(1, 'Write', [task(2, 'Proofread')]), task(3, 'Ship')];
  it.each<[string, TaskNode[], boolean]>([
    ['the same names in another order (a move)', [task(3, 'Ship'), task(1, 'Write', [task(2, 'Proofread')])], true],
    ['a sub-task moved to the top level', [task(1, 'Write'), task(2, 'Proofread'), task(3, 'Ship')], true],
    ['a renamed sub-task', [task(1, 'Write', [task(2, 'Proofed')]), task(3, 'Ship')], false],
    ['a task gone', [task(1, 'Write', [task(2, 'Proofread')])], false],
    ['a task added', [...tree, task(4, 'Rest')], false],
    ['a task swapped for another of the same name', [task(1, 'Write', [task(2, 'Proofread')]), task(4, 'Ship')], false],
  ])('%s: %s', (_case, other, same) => {
    expect(sameTaskNames(tree, other)).toBe(same);
  });
});
