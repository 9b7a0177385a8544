// Corrections to a recorded entry made in the task window. The window shows an entry on
// London's clock: its day is the London day of its start and its times are London times, so
// what the user types is read on that same clock and written back as stored UTC readings.
import type { TimeEntry } from '../bridge/records';
import { londonDayOf, nextDay, type CalendarDay } from './calendarDay';
import { londonToInstant, londonWallClock } from './london';
import { formatStored, parseStored } from './stored';
import type { TimeOfDay } from './timeOfDayParser';

export type TimeField = 'created_at' | 'ended_at';

/** The London day an entry is listed under (the day of its start), or null when its start is unreadable. */
export function entryDay(entry: Pick<TimeEntry, 'created_at'>): CalendarDay | null {
  const start = parseStored(entry.created_at);
  return Number.isFinite(start) ? londonDayOf(start) : null;
}

function instantOn(day: CalendarDay, time: TimeOfDay, second = 0): number {
  return londonToInstant({ ...day, hour: time.hour, minute: time.minute, second });
}

/**
 * The entry with its start or end set to a typed London time of day on the entry's day, with
 * zero seconds. A London reading that does not exist (the hour skipped when the clocks go
 * forward) is read with the winter offset; one that exists twice (the hour lived again when they
 * go back) is the first of the two. An end that would fall before the start is the time on the
 * next day: an entry that ran past midnight is corrected by typing the time the clock showed.
 * Null when the entry's start is unreadable.
 */
export function withTimeOfDay(entry: TimeEntry, field: TimeField, time: TimeOfDay): TimeEntry | null {
  const day = entryDay(entry);
  if (!day) return null;
  let instant = instantOn(day, time);
  if (field === 'ended_at') {
    const start = parseStored(entry.created_at);
    if (instant < start) instant = instantOn(nextDay(day), time);
  }
  return { ...entry, [field]: formatStored(instant) };
}

/**
 * The entry moved to another London day: its start keeps its London time of day and its end
 * stays the same length of time after the start, so an entry that ran past midnight still ends
 * after it starts. Null when the entry's times are unreadable.
 */
export function movedToDay(entry: TimeEntry, day: CalendarDay): TimeEntry | null {
  const start = parseStored(entry.created_at);
  const end = parseStored(entry.ended_at);
  if (!Number.isFinite(start) || !Number.isFinite(end)) return null;
  const wall = londonWallClock(start);
  const newStart = londonToInstant({ ...day, hour: wall.hour, minute: wall.minute, second: wall.second });
  return { ...entry, created_at: formatStored(newStart), ended_at: formatStored(newStart + (end - start)) };
}

/**
 * The stored times of an entry added by hand: typed London times of day on a London day, with
 * zero seconds. An end before the start is the time on the next day, as in a correction.
 */
export function addedEntryTimes(day: CalendarDay, start: TimeOfDay, end: TimeOfDay): Pick<TimeEntry, 'created_at' | 'ended_at'> {
  const from = instantOn(day, start);
  let until = instantOn(day, end);
  if (until < from) until = instantOn(nextDay(day), end);
  return { created_at: formatStored(from), ended_at: formatStored(until) };
}
