import { describe, expect, it } from 'vitest';
import type { Task, TimeEntry } from '../../shared/bridge/records';
import {
  cardTotalSeconds,
  entryLengthText,
  entrySpanText,
  estimateBars,
  groupReport,
  reportAsRows,
  reportRange,
  subCardTotalSeconds,
  totalText,
} from './report';
import { makeEntry, makeTask } from '../../test/records';

let nextId = 100;
const task = (id: number, text: string, parent: number | null = null): Task =>
  makeTask({ id, text, parent_task_id: parent, time_estimate_in_minutes: 60, created_at: '2026-01-01 09:00:00', updated_at: '2026-01-01 09:00:00' });
const entry = (task_id: number, created_at: string, ended_at: string, note: string | null = null): TimeEntry =>
  makeEntry({ id: nextId++, task_id, note, created_at, ended_at });

describe('the report range', () => {
  it.each([
    ['a winter day', [2026, 1, 15], [2026, 1, 15], '2026-01-15 00:00:00', '2026-01-15 23:59:59'],
    ['a summer day', [2026, 6, 16], [2026, 6, 16], '2026-06-15 23:00:00', '2026-06-16 22:59:59'],
    ['a week across the spring change', [2026, 3, 26], [2026, 4, 1], '2026-03-26 00:00:00', '2026-04-01 22:59:59'],
    ['the autumn change day', [2026, 10, 25], [2026, 10, 25], '2026-10-24 23:00:00', '2026-10-25 23:59:59'],
    ['a from day after the to day', [2026, 1, 16], [2026, 1, 15], '2026-01-16 00:00:00', '2026-01-15 23:59:59'],
  ])('%s', (_, [fy, fm, fd], [ty, tm, td], startedAt, endedAt) => {
    expect(reportRange({ year: fy, month: fm, day: fd }, { year: ty, month: tm, day: td })).toEqual({ startedAt, endedAt });
  });

  it('puts an entry shown at 12:30 AM on Jun 16 into Jun 16, not Jun 15', () => {
    const shownJune16 = '2026-06-15 23:30:00';
    const june15 = reportRange({ year: 2026, month: 6, day: 15 }, { year: 2026, month: 6, day: 15 });
    const june16 = reportRange({ year: 2026, month: 6, day: 16 }, { year: 2026, month: 6, day: 16 });
    const inside = (range: { startedAt: string; endedAt: string }) => range.startedAt <= shownJune16 && shownJune16 <= range.endedAt;
    expect([inside(june15), inside(june16)]).toEqual([false, true]);
  });
});

describe('grouping a report answer', () => {
  const parent = task(1, 'Parent');
  const lone = task(2, 'Lone');
  const subA = task(3, 'Sub A', 1);
  const subB = task(4, 'Sub B', 1);
  const e1 = entry(2, '2026-01-15 09:00:00', '2026-01-15 09:30:00');
  const e2 = entry(3, '2026-01-15 10:00:00', '2026-01-15 10:20:30');
  const e3 = entry(2, '2026-01-15 11:00:00', '2026-01-15 11:10:00');
  const e4 = entry(4, '2026-01-15 12:00:00', '2026-01-15 12:45:00');

  it('makes one card per top-level task, in answer order, with its entries and subtasks', () => {
    const cards = groupReport([e1, e2, e3, e4], [lone, subA, parent, subB]);
    expect(cards.map((card) => [card.task.text, card.entries.map((e) => e.id), card.subtasks.map((s) => [s.task.text, s.entries.map((e) => e.id)])])).toEqual([
      ['Lone', [e1.id, e3.id], []],
      ['Parent', [], [['Sub A', [e2.id]], ['Sub B', [e4.id]]]],
    ]);
  });

  it('makes no cards of an empty answer', () => {
    expect(groupReport([], [])).toEqual([]);
  });

  it('counts a parent without entries of its own by its subtasks\' seconds, as their pills do', () => {
    const [card] = groupReport([e2, e4], [parent, subA, subB]);
    expect(card.entries).toEqual([]);
    // 20m30s plus 45m.
    expect(totalText(cardTotalSeconds(card))).toBe('1h 6m');
    expect(card.subtasks.map((sub) => totalText(subCardTotalSeconds(sub)))).toEqual(['21m', '45m']);
  });
});

describe('lengths and totals', () => {
  it.each([
    ['29 seconds', '2026-01-15 09:00:00', '2026-01-15 09:00:29', '0 minutes'],
    ['30 seconds', '2026-01-15 09:00:00', '2026-01-15 09:00:30', '1 minute'],
    ['one minute', '2026-01-15 09:00:00', '2026-01-15 09:01:00', '1 minute'],
    ['30 minutes', '2026-01-15 09:00:00', '2026-01-15 09:30:00', '30 minutes'],
    ['an end before its start', '2026-01-15 09:30:00', '2026-01-15 09:00:00', '30 minutes'],
    ['two hours', '2026-01-15 09:00:00', '2026-01-15 11:00:00', '120 minutes'],
  ])('an entry of %s reads %s', (_, start, end, text) => {
    expect(entryLengthText(entry(1, start, end))).toBe(text);
  });

  const card = (own: [string, string][], subs: [string, string][][] = []) => ({
    task: task(1, 'Card'),
    entries: own.map(([start, end]) => entry(1, start, end)),
    subtasks: subs.map((list, i) => ({ task: task(10 + i, `Sub ${i}`, 1), entries: list.map(([s, e]) => entry(10 + i, s, e)) })),
  });

  it.each([
    ['no entries', card([]), '0m'],
    ['30 seconds and 59 minutes 40 seconds', card([['2026-01-15 09:00:00', '2026-01-15 09:00:30'], ['2026-01-15 10:00:00', '2026-01-15 10:59:40']]), '1h 1m'],
    ['exactly one hour', card([['2026-01-15 09:00:00', '2026-01-15 10:00:00']]), '60m'],
    ['61 minutes', card([['2026-01-15 09:00:00', '2026-01-15 10:01:00']]), '1h 1m'],
    ['59 minutes 30 seconds', card([['2026-01-15 09:00:00', '2026-01-15 09:59:30']]), '60m'],
    ['1h 59m 30s', card([['2026-01-15 09:00:00', '2026-01-15 10:59:30']]), '2h 0m'],
    [
      'own seconds plus the subtasks\' seconds',
      card([['2026-01-15 09:00:00', '2026-01-15 09:30:30']], [[['2026-01-15 10:00:00', '2026-01-15 10:40:59']]]),
      '1h 12m',
    ],
    [
      'a parent over its only subtask whose lines read 2, 0 and 2 minutes',
      card(
        [],
        [
          [
            ['2026-01-15 10:00:00', '2026-01-15 10:01:30'],
            ['2026-01-15 10:10:00', '2026-01-15 10:10:20'],
            ['2026-01-15 10:20:00', '2026-01-15 10:21:30'],
          ],
        ],
      ),
      '3m',
    ],
  ])('%s totals %s', (_, shown, text) => {
    expect(totalText(cardTotalSeconds(shown))).toBe(text);
  });
});

describe('rows of the report', () => {
  it('writes London times on the London day, in spreadsheet columns', () => {
    const cards = groupReport(
      [
        entry(1, '2026-06-15 23:30:00', '2026-06-16 00:15:00', 'night\tshift\nagain'),
        entry(2, '2026-01-15 09:00:00', '2026-01-15 09:30:29'),
      ],
      [task(1, 'Deploy'), task(2, 'Check the logs', 1)],
    );
    expect(reportAsRows(cards)).toBe(
      'Task\tSub-task\tDate\tStart\tEnd\tMinutes\tNote\n' +
        'Deploy\t\t2026-06-16\t00:30\t01:15\t45\tnight shift again\n' +
        'Deploy\tCheck the logs\t2026-01-15\t09:00\t09:30\t30\t\n',
    );
  });

  it('writes an entry row in "PPpp" London time', () => {
    expect(entrySpanText(entry(1, '2026-01-15 10:30:00', '2026-01-15 11:00:00'))).toBe(
      'Jan 15, 2026, 10:30:00 AM - Jan 15, 2026, 11:00:00 AM',
    );
    expect(entrySpanText(entry(1, '2026-06-15 23:30:00', '2026-06-16 00:00:00'))).toBe(
      'Jun 16, 2026, 12:30:00 AM - Jun 16, 2026, 1:00:00 AM',
    );
  });
});

describe('the estimate chart', () => {
  it.each([
    ['nothing', 0, 0, { estimate: 0, spent: 0, over: false }],
    ['half the estimate spent', 60, 1800, { estimate: 1, spent: 0.5, over: false }],
    ['twice the estimate spent', 30, 3600, { estimate: 0.5, spent: 1, over: true }],
    ['no estimate', 0, 600, { estimate: 0, spent: 1, over: true }],
  ])('%s', (_, estimate, spent, bars) => {
    expect(estimateBars(estimate, spent)).toEqual(bars);
  });
});
