// Time is counted once: no two entries may cover the same moment. These rules find what a
// change would overlap, so the bar and the task window can hold back or ask first.
import type { TimeEntry } from '../bridge/records';
import { entryDurationText } from './entryDuration';
import { formatLondon } from './london';
import { parseStored } from './stored';

type Span = Pick<TimeEntry, 'created_at' | 'ended_at'>;

function bounds(entry: Span): [number, number] | null {
  const start = parseStored(entry.created_at);
  const end = parseStored(entry.ended_at);
  if (!Number.isFinite(start) || !Number.isFinite(end)) return null;
  return start <= end ? [start, end] : [end, start];
}

/**
 * The latest end, among `entries`, that is not after `start` and lies less than a day before it
 * (the previous entry of that day), as a stored reading; null when there is none. An entry
 * that contains `start` itself counts with its end too: the start is already inside it.
 */
export function previousEntryEnd(entries: readonly Span[], start: string | null | undefined): number | null {
  const at = parseStored(start);
  if (!Number.isFinite(at)) return null;
  let latest: number | null = null;
  for (const entry of entries) {
    const span = bounds(entry);
    if (!span) continue;
    const [from, to] = span;
    if (from >= at || at - to >= 24 * 3600_000) continue;
    const limit = Math.min(to, at);
    if (latest === null || limit > latest) latest = limit;
  }
  return latest;
}

/** The other entries that share a moment with `edited` (touching ends do not overlap). */
export function overlappingEntries(edited: TimeEntry, others: readonly TimeEntry[]): TimeEntry[] {
  const span = bounds(edited);
  if (!span) return [];
  return others.filter((other) => {
    if (other.id === edited.id) return false;
    const theirs = bounds(other);
    return theirs !== null && theirs[0] < span[1] && span[0] < theirs[1];
  });
}

const timeText = (value: string) => formatLondon(parseStored(value), 'p');
const dayText = (value: string) => formatLondon(parseStored(value), 'PP');

/** What the question says about an overlap: "This entry would overlap 9:30 AM - 10:15 AM on Jun 15, 2026." */
export function overlapQuestion(overlaps: readonly TimeEntry[]): string {
  const listed = overlaps
    .slice(0, 3)
    .map((entry) => `${timeText(entry.created_at)} - ${timeText(entry.ended_at)} on ${dayText(entry.created_at)}`);
  const more = overlaps.length > 3 ? ` and ${overlaps.length - 3} more` : '';
  const which = overlaps.length === 1 ? 'another entry' : `${overlaps.length} other entries`;
  return `This entry would overlap ${which} (${listed.join('; ')}${more}), so that time would count twice. Save it anyway?`;
}

/**
 * When a typed end lies before the start on the entry's day, the edit has put it on the next
 * day: the question to ask before storing an entry that long. Null when the end is on the
 * start's day.
 */
export function nextDayQuestion(before: TimeEntry, edited: TimeEntry): string | null {
  const start = parseStored(edited.created_at);
  const end = parseStored(edited.ended_at);
  if (!Number.isFinite(start) || !Number.isFinite(end) || end <= start) return null;
  if (formatLondon(start, 'yyyy-MM-dd') === formatLondon(end, 'yyyy-MM-dd')) return null;
  if (before.ended_at === edited.ended_at) return null;
  return (
    `The end, ${timeText(edited.ended_at)}, is before the start, ${timeText(edited.created_at)}. ` +
    `Does the entry end the next day, ${dayText(edited.ended_at)}? It would last ${entryDurationText(edited)}.`
  );
}
