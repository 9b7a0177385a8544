// Today's working day on London's wall clock, 09:00 to 17:00, with one item per time entry that
// started today and one per gap between them. Every comparison is made on instants, with the
// day's bounds found on London's wall clock, so summer time counts and the machine's own zone
// plays no part. (London changes its clocks at 01:00 UTC, never inside the working day, so the
// working day is always eight real hours.)
import type { TaskNode, TimeEntry } from '../../shared/bridge/records';
import type { RunningInterval } from './timers';
import { LONDON, londonDayBounds, londonToInstant, londonWallClock } from '../../shared/time/london';
import { parseStored } from '../../shared/time/stored';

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
  /** the entry's id, unique among the items (RUNNING_ITEM_ID for the running timer) */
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

/** The working day of a London calendar date (month 1-12). */
export function workingDayOf(year: number, month: number, day: number): WorkingDay {
  const at = (hour: number) => londonToInstant({ year, month, day, hour, minute: 0, second: 0 });
  return { year, month, day, start: at(WORKDAY_START_HOUR), end: at(WORKDAY_END_HOUR) };
}

/** The working day of the London date at instant `now`. */
export function workingDayAt(now: number): WorkingDay {
  const { year, month, day } = londonWallClock(now);
  return workingDayOf(year, month, day);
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

/**
 * Whether two task trees name the same tasks the same: the strip reads nothing else of them, so
 * a move or an estimate (a new tree with the same names) need not pick the day's entries again.
 */
export function sameTaskNames(a: readonly TaskNode[], b: readonly TaskNode[]): boolean {
  if (a === b) return true;
  const names = taskNames(a);
  let count = 0;
  for (const task of b) {
    for (const node of [task, ...(task.children ?? [])]) {
      if (names.get(node.id) !== node.text) return false;
      count++;
    }
  }
  return count === names.size;
}

function gap(start: number, end: number): GapItem[] {
  if (end <= start) return [];
  return [{ kind: 'gap', startTime: start, endTime: end, durationMinutes: Math.round((end - start) / MINUTE) }];
}

/**
 * The entry items of a working day: the entries whose start falls on its London date, sorted by
 * start. Entries whose start or end cannot be read are left out rather than drawn at a made-up
 * time. Dates are compared as instants against the day's bounds, so a sprint of many entries
 * costs one parse per entry and no zone conversion.
 */
export function entryItems(timeEntries: readonly TimeEntry[], tasks: readonly TaskNode[], day: WorkingDay): EntryItem[] {
  const names = taskNames(tasks);
  const { start: dayStart, end: dayEnd } = londonDayBounds(day.year, day.month, day.day);
  const items: EntryItem[] = [];
  for (const entry of timeEntries) {
    const startTime = parseStored(entry.created_at);
    // The bounds are whole seconds; a fraction within the last second still counts as the day's.
    if (!(startTime >= dayStart && startTime < dayEnd + 1000)) continue;
    const endTime = parseStored(entry.ended_at);
    if (!Number.isFinite(endTime)) continue;
    items.push({
      kind: 'entry',
      id: entry.id,
      startTime,
      endTime,
      taskName: names.get(entry.task_id) ?? `Task ${entry.task_id}`,
      taskId: entry.task_id,
    });
  }
  // Array.prototype.sort is stable: equal starts keep their list order.
  return items.sort((a, b) => a.startTime - b.startTime);
}

/**
 * The gaps before, between (neighbours in start order only) and after the entry items, up to
 * `now` or 17:00, whichever is earlier. None without entries.
 */
export function gapItems(entries: readonly EntryItem[], day: WorkingDay, now: number): GapItem[] {
  const gaps: GapItem[] = [];
  if (entries.length === 0) return gaps;
  const first = entries[0];
  if (first.startTime > day.start) gaps.push(...gap(day.start, Math.min(first.startTime, day.end)));
  for (let i = 1; i < entries.length; i++) {
    const earlier = entries[i - 1];
    const later = entries[i];
    if (later.startTime > earlier.endTime) {
      gaps.push(...gap(Math.max(earlier.endTime, day.start), Math.min(later.startTime, day.end)));
    }
  }
  // A running timer reaches now: however the entries around it lie, no gap follows it.
  const running = entries.find((item) => item.id === RUNNING_ITEM_ID);
  const lastEnd = Math.max(entries[entries.length - 1].endTime, running?.endTime ?? -Infinity);
  const limit = Math.min(now, day.end);
  if (lastEnd < limit) gaps.push(...gap(Math.max(lastEnd, day.start), limit));
  return gaps;
}

/** The running timer's item: no stored entry has this id. */
export const RUNNING_ITEM_ID = -1;

/** A task's name as the strip shows it: its text, or "Task " and its id when it is not listed. */
export function taskNameOf(tasks: readonly TaskNode[], taskId: number): string {
  for (const task of tasks) {
    if (task.id === taskId) return task.text;
    for (const child of task.children ?? []) if (child.id === taskId) return child.text;
  }
  return `Task ${taskId}`;
}

/**
 * The running timer as an item that ends at `now`, when it started on the day's London date
 * (the rule for stored entries); null otherwise.
 */
export function runningItem(
  running: RunningInterval | null,
  tasks: readonly TaskNode[],
  day: WorkingDay,
  now: number,
): EntryItem | null {
  if (!running) return null;
  const { start: dayStart, end: dayEnd } = londonDayBounds(day.year, day.month, day.day);
  if (!(running.start >= dayStart && running.start < dayEnd + 1000)) return null;
  return {
    kind: 'entry',
    id: RUNNING_ITEM_ID,
    startTime: running.start,
    endTime: Math.max(now, running.start),
    taskName: taskNameOf(tasks, running.taskId),
    taskId: running.taskId,
  };
}

/** The entry items with the running one put in start order (after the entries that start with it). */
export function withRunningItem(entries: readonly EntryItem[], running: EntryItem | null): readonly EntryItem[] {
  if (!running) return entries;
  let at = entries.length;
  while (at > 0 && entries[at - 1].startTime > running.startTime) at--;
  return [...entries.slice(0, at), running, ...entries.slice(at)];
}

/** The items of the working day that holds `now`. */
export function timelineItems(
  timeEntries: readonly TimeEntry[],
  tasks: readonly TaskNode[],
  now: number,
  running: RunningInterval | null = null,
): TimelineItems {
  const day = workingDayAt(now);
  const entries = [...withRunningItem(entryItems(timeEntries, tasks, day), runningItem(running, tasks, day, now))];
  return { day, computedAt: now, entries, gaps: gapItems(entries, day, now) };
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

/**
 * Hours and minutes, two digits each, in the given locale, on London's wall clock. The strip
 * names the same few instants again at every minute, and a zone-aware format is slow beside
 * everything else it draws, so the texts are kept.
 */
export function tooltipTimeFormat(locale?: string): (instant: number) => string {
  // Made at the first text asked for: the engine loads its zone data for the first
  // zone-aware format, which the window's first paint need not wait for.
  let format: Intl.DateTimeFormat | undefined;
  const known = new Map<number, string>();
  return (instant) => {
    let text = known.get(instant);
    if (text === undefined) {
      if (known.size >= 1000) known.clear();
      format ??= new Intl.DateTimeFormat(locale, { hour: '2-digit', minute: '2-digit', timeZone: LONDON });
      text = format.format(new Date(instant));
      known.set(instant, text);
    }
    return text;
  };
}
