import { describe, expect, it } from 'vitest';
import type { TimeEntry } from '../bridge/records';
import { entryDay, movedToDay, withTimeOfDay } from './entryEdits';
import { entryDurationText, hoursAndMinutesText } from './entryDuration';
import { formatLondon } from './london';
import { parseStored } from './stored';
import { parseTimeOfDay } from './timeOfDayParser';
import { makeEntry } from '../../test/records';

const entry = (created_at: string, ended_at: string, note: string | null = null): TimeEntry =>
  makeEntry({ id: 7, task_id: 3, note, created_at, ended_at, updated_at: '2026-06-15 12:00:00' });

describe('the typed time of day', () => {
  it.each([
    ['10:45 AM', { hour: 10, minute: 45 }],
    ['10:45 am', { hour: 10, minute: 45 }],
    ['10:45 Pm', { hour: 22, minute: 45 }],
    ['09:05 AM', { hour: 9, minute: 5 }],
    ['9:05 AM', { hour: 9, minute: 5 }],
    ['9:5 PM', { hour: 21, minute: 5 }],
    ['12:00 AM', { hour: 0, minute: 0 }],
    ['12:30 PM', { hour: 12, minute: 30 }],
    ['1:00 a', { hour: 1, minute: 0 }],
    ['1:00 P', { hour: 13, minute: 0 }],
    ['11:59 p.m.', { hour: 23, minute: 59 }],
    ['11:59 A.M.', { hour: 11, minute: 59 }],
    ['4:15 PM   ', { hour: 16, minute: 15 }],
    ['4:15 PM\t', { hour: 16, minute: 15 }],
  ])('accepts %j', (text, time) => {
    expect(parseTimeOfDay(text)).toEqual(time);
  });

  it.each([
    ['no AM or PM', '10:45'],
    ['no space before AM', '10:45AM'],
    ['two spaces', '10:45  AM'],
    ['trailing letters', '10:45 AMx'],
    ['a trailing word', '10:45 AM today'],
    ['a 24-hour time', '14:30 PM'],
    ['hour zero', '0:30 AM'],
    ['hour 00', '00:30 AM'],
    ['hour 13', '13:00 AM'],
    ['minutes 60', '10:60 AM'],
    ['three-digit minutes', '10:045 AM'],
    ['three-digit hour', '010:45 AM'],
    ['no colon', '1045 AM'],
    ['a dot for the colon', '10.45 AM'],
    ['seconds', '10:45:00 AM'],
    ['a leading space', ' 10:45 AM'],
    ['half the dots', '10:45 a.m'],
    ['empty', ''],
    ['other letters', '10:45 XM'],
  ])('refuses %s (%j)', (_, text) => {
    expect(parseTimeOfDay(text)).toBeNull();
  });
});

describe('a typed time on the entry\'s London day', () => {
  it.each([
    ['start in summer', entry('2026-06-15 09:30:00', '2026-06-15 10:00:00'), 'created_at', '10:45 AM', '2026-06-15 09:45:00'],
    ['start in winter', entry('2026-01-15 09:30:00', '2026-01-15 10:00:00'), 'created_at', '10:45 AM', '2026-01-15 10:45:00'],
    ['seconds become zero', entry('2026-01-15 09:30:17', '2026-01-15 10:00:00'), 'created_at', '9:31 AM', '2026-01-15 09:31:00'],
    // Listed on Jun 16 (00:30 BST): retyping what it shows leaves it where it is.
    ['start just after London midnight in summer', entry('2026-06-15 23:30:00', '2026-06-16 00:30:00'), 'created_at', '12:30 AM', '2026-06-15 23:30:00'],
    ['end on the same day', entry('2026-06-15 09:30:00', '2026-06-15 10:00:00'), 'ended_at', '11:15 AM', '2026-06-15 10:15:00'],
    ['end past midnight', entry('2026-01-15 23:00:00', '2026-01-16 00:30:00'), 'ended_at', '1:00 AM', '2026-01-16 01:00:00'],
    ['end equal to the start', entry('2026-01-15 09:30:00', '2026-01-15 10:00:00'), 'ended_at', '9:30 AM', '2026-01-15 09:30:00'],
    // 01:30 does not exist on 29 March 2026: read with the winter offset, it is 02:30 BST.
    ['the skipped spring hour', entry('2026-03-29 00:10:00', '2026-03-29 03:00:00'), 'created_at', '1:30 AM', '2026-03-29 01:30:00'],
    // 01:30 happens twice on 25 October 2026: the first, still in summer time.
    ['the repeated autumn hour', entry('2026-10-25 00:10:00', '2026-10-25 03:00:00'), 'created_at', '1:30 AM', '2026-10-25 00:30:00'],
  ] as const)('%s', (_, original, field, typed, stored) => {
    const time = parseTimeOfDay(typed);
    expect(time).not.toBeNull();
    const edited = withTimeOfDay(original, field, time!);
    expect(edited?.[field]).toBe(stored);
    const other = field === 'created_at' ? 'ended_at' : 'created_at';
    expect(edited?.[other]).toBe(original[other]);
    expect(edited?.note).toBe(original.note);
  });

  it('keeps a saved note when a time is retyped', () => {
    const edited = withTimeOfDay(entry('2026-01-15 09:30:00', '2026-01-15 10:00:00', 'kept'), 'created_at', { hour: 9, minute: 0 });
    expect(edited?.note).toBe('kept');
  });

  it('lists an entry under the London day of its start', () => {
    expect(entryDay(entry('2026-06-15 23:30:00', '2026-06-16 00:30:00'))).toEqual({ year: 2026, month: 6, day: 16 });
    expect(entryDay(entry('2026-01-15 23:30:00', '2026-01-16 00:30:00'))).toEqual({ year: 2026, month: 1, day: 15 });
    expect(entryDay(entry('nonsense', '2026-01-16 00:30:00'))).toBeNull();
  });
});

describe('moving an entry to another day', () => {
  it.each([
    ['within summer', entry('2026-06-15 09:30:00', '2026-06-15 10:00:00'), [2026, 6, 16], '2026-06-16 09:30:00', '2026-06-16 10:00:00', '10:30 AM - 11:00 AM'],
    ['within winter', entry('2026-01-15 09:30:00', '2026-01-15 10:00:00'), [2026, 1, 20], '2026-01-20 09:30:00', '2026-01-20 10:00:00', '9:30 AM - 10:00 AM'],
    ['to an earlier day', entry('2026-01-15 09:30:00', '2026-01-15 10:00:00'), [2026, 1, 2], '2026-01-02 09:30:00', '2026-01-02 10:00:00', '9:30 AM - 10:00 AM'],
    ['past midnight keeps its length', entry('2026-01-15 23:00:00', '2026-01-16 00:30:00'), [2026, 1, 20], '2026-01-20 23:00:00', '2026-01-21 00:30:00', '11:00 PM - 12:30 AM'],
    ['from winter into summer keeps the London times', entry('2026-01-15 09:30:00', '2026-01-15 10:00:00'), [2026, 6, 15], '2026-06-15 08:30:00', '2026-06-15 09:00:00', '9:30 AM - 10:00 AM'],
    ['just after London midnight in summer', entry('2026-06-15 23:30:00', '2026-06-16 00:10:00'), [2026, 6, 20], '2026-06-19 23:30:00', '2026-06-20 00:10:00', '12:30 AM - 1:10 AM'],
  ] as const)('%s', (_, original, [year, month, day], start, end, shown) => {
    const moved = movedToDay(original, { year, month, day });
    expect([moved?.created_at, moved?.ended_at]).toEqual([start, end]);
    expect(entryDay(moved!)).toEqual({ year, month, day });
    const londonTimes = `${formatLondon(parseStored(moved!.created_at), 'p')} - ${formatLondon(parseStored(moved!.ended_at), 'p')}`;
    expect(londonTimes).toBe(shown);
    expect(entryDurationText(moved!)).toBe(entryDurationText(original));
  });
});

describe('the duration of an entry', () => {
  it.each([
    ['29 seconds', '2026-01-15 09:00:00', '2026-01-15 09:00:29', '0m'],
    ['30 seconds', '2026-01-15 09:00:00', '2026-01-15 09:00:30', '1m'],
    ['45 minutes', '2026-01-15 09:00:00', '2026-01-15 09:45:00', '45m'],
    ['59 minutes 40 seconds', '2026-01-15 09:00:00', '2026-01-15 09:59:40', '60m'],
    ['exactly an hour', '2026-01-15 09:00:00', '2026-01-15 10:00:00', '1h 0m'],
    ['3,630 seconds', '2026-01-15 09:00:00', '2026-01-15 10:00:30', '1h 1m'],
    ['an hour and a half', '2026-01-15 09:00:00', '2026-01-15 10:30:00', '1h 30m'],
    ['1h 59m 30s carries into the hours', '2026-01-15 09:00:00', '2026-01-15 10:59:30', '2h 0m'],
    ['an end before its start', '2026-01-15 10:00:00', '2026-01-15 09:15:00', '45m'],
    ['unreadable', 'nonsense', '2026-01-15 09:15:00', '0m'],
  ])('%s: %s', (_, start, end, text) => {
    expect(entryDurationText(entry(start, end))).toBe(text);
  });

  it.each([
    [3600, '1h 0m'],
    [3601, '1h 1m'],
    [7199, '2h 0m'],
    [7200, '2h 0m'],
    [90 * 60, '1h 30m'],
  ])('%i seconds as hours and minutes: %s', (seconds, text) => {
    expect(hoursAndMinutesText(seconds)).toBe(text);
  });
});
