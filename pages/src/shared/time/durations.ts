// Lengths of recorded time, from stored readings (see stored.ts).
import type { TimeEntry } from '../bridge/records';
import { parseStored } from './stored';

const MINUTE = 60_000;

/** Whole minutes of one entry: seconds dropped; an end before its start counts the span. */
export function entryMinutes(entry: Pick<TimeEntry, 'created_at' | 'ended_at'>): number {
  const span = Math.abs(parseStored(entry.ended_at) - parseStored(entry.created_at));
  return Number.isFinite(span) ? Math.floor(span / MINUTE) : 0;
}

/** Whole minutes of a list of entries; 0 for an empty list. */
export function totalMinutes(entries: readonly Pick<TimeEntry, 'created_at' | 'ended_at'>[]): number {
  let sum = 0;
  for (const entry of entries) sum += entryMinutes(entry);
  return sum;
}
