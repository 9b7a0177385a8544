// Today's working day on London's wall clock, 09:00 to 17:00, with one item per time entry that
// started today and one per gap between them. Every comparison is made on instants, with the
// day's bounds found on London's wall clock, so summer time counts and the machine's own zone
// plays no part. (London changes its clocks at 01:00 UTC, never inside the working day, so the
// working day is always eight real hours.)
import type { TaskNode, TimeEntry } from '../records';
import { LONDON, londonToInstant, londonWallClock } from './london';
import { parseStored } from './stored';

const MINUTE = 60_000;
export const WORKDAY_START_HOUR = 9;
export const WORKDAY_END_HOUR = 17;

export interface WorkingDay {
  /** London's calendar date: month 1-12 */
  year: number;
  month: number;
  day: number;
  /** 09:00 and 17:00 London time of that date, as instants */
  start: number;
  end: number;
}

export interface EntryItem {
  kind: 'entry';
  /** the entry's id, unique among the items */
  id: number;
  startTime: number;
  endTime: number;
  taskName: string;
  taskId: number;
}

export interface GapItem {
  kind: 'gap';
  startTime: number;
  endTime: number;
  durationMinutes: number;
}

export interface TimelineItems {
  day: WorkingDay;
  /** when the items were computed: the last gap ends here at the latest */
  computedAt: number;
  entries: EntryItem[];
  gaps: GapItem[];
}

/** The working day of the London date at instant `now`. */
export function workingDayAt(now: number): WorkingDay {
  const { year, month, day } = londonWallClock(now);
  const at = (hour: number) => londonToInstant({ year, month, day, hour, minute: 0, second: 0 });
  return { year, month, day, start: at(WORKDAY_START_HOUR), end: at(WORKDAY_END_HOUR) };
}

/** True when two instants fall on the same London calendar date. */
export function sameLondonDate(a: number, b: number): boolean {
  const x = londonWallClock(a);
  const y = londonWallClock(b);
  return x.year === y.year && x.month === y.month && x.day === y.day;
}

/** Task id to name, over every top-level task and every sub-task. */
function taskNames(tasks: readonly TaskNode[]): Map<number, string> {
  const names = new Map<number, string>();
  for (const task of tasks) {
    names.set(task.id, task.text);
    for (const child of task.children ?? []) names.set(child.id, child.text);
  }
  return names;
}

function gap(start: number, end: number): GapItem[] {
  if (end <= start) return [];
  return [{ kind: 'gap', startTime: start, endTime: end, durationMinutes: Math.round((end - start) / MINUTE) }];
}

/**
 * The items of the working day that holds `now`. Entries whose start or end cannot be read
 * are left out rather than drawn at a made-up time.
 */
export function timelineItems(timeEntries: readonly TimeEntry[], tasks: readonly TaskNode[], now: number): TimelineItems {
  const day = workingDayAt(now);
  const names = taskNames(tasks);
  const entries: EntryItem[] = [];
  for (const entry of timeEntries) {
    const startTime = parseStored(entry.created_at);
    const endTime = parseStored(entry.ended_at);
    if (!Number.isFinite(startTime) || !Number.isFinite(endTime)) continue;
    const wall = londonWallClock(startTime);
    if (wall.year !== day.year || wall.month !== day.month || wall.day !== day.day) continue;
    entries.push({
      kind: 'entry',
      id: entry.id,
      startTime,
      endTime,
      taskName: names.get(entry.task_id) ?? `Task ${entry.task_id}`,
      taskId: entry.task_id,
    });
  }
  // Array.prototype.sort is stable: equal starts keep their list order.
  entries.sort((a, b) => a.startTime - b.startTime);

  const gaps: GapItem[] = [];
  if (entries.length > 0) {
    const first = entries[0];
    if (first.startTime > day.start) gaps.push(...gap(day.start, Math.min(first.startTime, day.end)));
    for (let i = 1; i < entries.length; i++) {
      const earlier = entries[i - 1];
      const later = entries[i];
      if (later.startTime > earlier.endTime) {
        gaps.push(...gap(Math.max(earlier.endTime, day.start), Math.min(later.startTime, day.end)));
      }
    }
    const last = entries[entries.length - 1];
    const limit = Math.min(now, day.end);
    if (last.endTime < limit) gaps.push(...gap(Math.max(last.endTime, day.start), limit));
  }
  return { day, computedAt: now, entries, gaps };
}

export interface Placement {
  /** percent of the strip's width */
  left: number;
  width: number;
}

/** Where a segment from `start` to `end` lies on the strip of `day`, clipped to the day. */
export function placement(start: number, end: number, day: WorkingDay): Placement {
  const length = day.end - day.start;
  const s = Math.max(start, day.start);
  const e = Math.min(end, day.end);
  return {
    left: Math.max(0, ((s - day.start) / length) * 100),
    width: Math.max(0, ((e - s) / length) * 100),
  };
}

/** The nine hour marks, 09:00 to 17:00, as percents of the width. */
export const HOUR_MARKS: readonly number[] = Array.from(
  { length: WORKDAY_END_HOUR - WORKDAY_START_HOUR + 1 },
  (_, i) => (i / (WORKDAY_END_HOUR - WORKDAY_START_HOUR)) * 100,
);

/** Hours and minutes, two digits each, in the given locale, on London's wall clock. */
export function tooltipTimeFormat(locale?: string): (instant: number) => string {
  const format = new Intl.DateTimeFormat(locale, { hour: '2-digit', minute: '2-digit', timeZone: LONDON });
  return (instant) => format.format(new Date(instant));
}
