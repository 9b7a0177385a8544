// The length of a time entry as the task window writes it, and the hours-and-minutes form it
// shares with the report's totals.
import type { TimeEntry } from '../bridge/records';
import { parseStored } from './stored';

/** Whole seconds between an entry's start and end, as a length (an end before the start counts the span). */
export function entrySeconds(entry: Pick<TimeEntry, 'created_at' | 'ended_at'>): number {
  const span = Math.abs(parseStored(entry.ended_at) - parseStored(entry.created_at));
  return Number.isFinite(span) ? Math.round(span / 1000) : 0;
}

/**
 * "1h 30m": whole hours, then the minutes left over rounded up. Sixty leftover minutes after
 * rounding up carry into the hours, so 1h 59m 30s reads 2h 0m rather than 1h 60m.
 */
export function hoursAndMinutesText(seconds: number): string {
  let hours = Math.floor(seconds / 3600);
  let minutes = Math.ceil((seconds - hours * 3600) / 60);
  if (minutes === 60) {
    hours += 1;
    minutes = 0;
  }
  return `${hours}h ${minutes}m`;
}

/** Minutes rounded to the nearest whole one, halves up: "30m". */
export function roundedMinutesText(seconds: number): string {
  return `${Math.round(seconds / 60)}m`;
}

/** The duration shown in an entry's row: "45m" under an hour, "1h 0m" from an hour on. */
export function entryDurationText(entry: Pick<TimeEntry, 'created_at' | 'ended_at'>): string {
  const seconds = entrySeconds(entry);
  return seconds >= 3600 ? hoursAndMinutesText(seconds) : roundedMinutesText(seconds);
}
