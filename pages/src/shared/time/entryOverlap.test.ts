import { describe, expect, it } from 'vitest';
import type { TimeEntry } from '../bridge/records';
import { nextDayQuestion, overlapQuestion, overlappingEntries, previousEntryEnd } from './entryOverlap';
import { START_ADJUSTMENTS, adjustedStart } from './startAdjustment';
import { parseStored } from './stored';
import { makeEntry } from '../../test/records';

const entry = (id: number, created_at: string, ended_at: string, task_id = 1): TimeEntry => makeEntry({ id, task_id, created_at, ended_at });

// Winter: London time is UTC.
const DAY = [
  entry(1, '2026-01-15 09:00:00', '2026-01-15 10:00:00'),
  entry(2, '2026-01-15 11:37:00', '2026-01-15 12:28:00', 2),
  entry(3, '2026-01-15 14:00:00', '2026-01-15 15:00:00'),
];

describe('the end of the previous entry', () => {
  it.each([
    ['right after an entry', '2026-01-15 12:28:00', '2026-01-15 12:28:00'],
    ['later in the afternoon', '2026-01-15 13:10:00', '2026-01-15 12:28:00'],
    ['a start inside an entry stops at the start itself', '2026-01-15 09:30:00', '2026-01-15 09:30:00'],
    ['before every entry', '2026-01-15 08:00:00', null],
    ['more than a day after the last one', '2026-01-17 09:00:00', null],
    ['no start', null, null],
  ])('%s', (_name, start, expected) => {
    const end = previousEntryEnd(DAY, start);
    expect(end === null ? null : new Date(end).toISOString().slice(0, 19).replace('T', ' ')).toBe(expected);
  });
});

describe('moving the start with the bar', () => {
  const add15 = START_ADJUSTMENTS[0];
  const add5 = START_ADJUSTMENTS[1];
  const now = parseStored('2026-01-15 13:00:00');
  it.each([
    ['"Add 15 minutes" stops at the previous end (the 11:37-12:28 case)', '2026-01-15 12:28:00', add15, '2026-01-15 12:28:00'],
    ['"Add 15 minutes" with room for 10 of them', '2026-01-15 12:38:00', add15, '2026-01-15 12:28:00'],
    ['"Add 5 minutes" with room enough', '2026-01-15 12:40:00', add5, '2026-01-15 12:35:00'],
    ['no previous entry: the whole move', '2026-01-15 08:10:00', add15, '2026-01-15 07:55:00'],
  ])('%s', (_name, start, adjustment, expected) => {
    expect(adjustedStart(start, adjustment, now, previousEntryEnd(DAY, start))).toBe(expected);
  });
});

describe('overlapping entries', () => {
  it.each([
    ['inside another', entry(9, '2026-01-15 09:15:00', '2026-01-15 09:45:00'), [1]],
    ['across two', entry(9, '2026-01-15 09:30:00', '2026-01-15 14:30:00'), [1, 2, 3]],
    ['touching ends do not overlap', entry(9, '2026-01-15 10:00:00', '2026-01-15 11:37:00'), []],
    ['an entry never overlaps itself', entry(1, '2026-01-15 09:00:00', '2026-01-15 10:30:00'), []],
    ['an end before its start is read as the span', entry(9, '2026-01-15 10:30:00', '2026-01-15 09:50:00'), [1]],
  ])('%s', (_name, edited, ids) => {
    expect(overlappingEntries(edited, DAY).map((e) => e.id)).toEqual(ids);
  });

  it('names the entries it would overlap', () => {
    expect(overlapQuestion([DAY[0]])).toBe(
      'This entry would overlap another entry (9:00 AM - 10:00 AM on Jan 15, 2026), so that time would count twice. Save it anyway?',
    );
    expect(overlapQuestion(DAY)).toMatch(/^This entry would overlap 3 other entries \(9:00 AM - 10:00 AM on Jan 15, 2026; 11:37 AM/);
  });
});

describe('an end typed before the start', () => {
  const before = entry(1, '2026-01-15 09:00:00', '2026-01-15 10:00:00');
  it.each([
    ['the end moved to the next day', entry(1, '2026-01-15 09:00:00', '2026-01-16 07:00:00'),
      'The end, 7:00 AM, is before the start, 9:00 AM. Does the entry end the next day, Jan 16, 2026? It would last 22h 0m.'],
    ['an end on the same day', entry(1, '2026-01-15 09:00:00', '2026-01-15 11:00:00'), null],
    ['the start changed, the end already on the next day', { ...entry(1, '2026-01-15 23:00:00', '2026-01-16 01:00:00') }, null],
  ])('%s', (_name, edited, question) => {
    const original = _name.startsWith('the start') ? { ...edited, created_at: '2026-01-15 22:00:00' } : before;
    expect(nextDayQuestion(original, edited)).toBe(question);
  });
});
