// The user interface shows times of day on the wall clock of Europe/London, whatever the
// machine's own zone. Readings never go through the machine's local fields, so a machine in
// another zone, or in its own clock change, shows the same London time.
//
// London's rule is carried here, as the core carries it: British Summer Time (UTC+1) from
// 01:00 UTC on the last Sunday of March to 01:00 UTC on the last Sunday of October, GMT
// otherwise, the rule in force since 1996. The window and the core's reports therefore agree
// on every day, and no zone database is loaded to draw the first screen (the engine's first
// zone-aware format costs more than the rest of the page's start-up code).
import { format } from 'date-fns';
import { enUS } from 'date-fns/locale';
import { WallDate } from './wallDate';

export const LONDON = 'Europe/London';

/** A wall-clock reading: month 1-12. */
export interface WallClock {
  year: number;
  month: number;
  day: number;
  hour: number;
  minute: number;
  second: number;
}

const HOUR = 3_600_000;

/** 01:00 UTC on the last Sunday of a month (1-12) of a year, as an instant. */
function lastSundayAtOne(year: number, month: number): number {
  const lastDay = new Date(0);
  lastDay.setUTCFullYear(year, month, 0);
  lastDay.setUTCHours(1, 0, 0, 0);
  return lastDay.getTime() - lastDay.getUTCDay() * 24 * HOUR;
}

/** London's offset from UTC at an instant, in milliseconds (0 in winter, one hour in summer). */
export function londonOffset(instant: number): number {
  const year = new Date(instant).getUTCFullYear();
  return instant >= lastSundayAtOne(year, 3) && instant < lastSundayAtOne(year, 10) ? HOUR : 0;
}

/** London's wall clock at an instant. */
export function londonWallClock(instant: number): WallClock {
  const wall = new Date(instant + londonOffset(instant));
  return {
    year: wall.getUTCFullYear(),
    month: wall.getUTCMonth() + 1,
    day: wall.getUTCDate(),
    hour: wall.getUTCHours(),
    minute: wall.getUTCMinutes(),
    second: wall.getUTCSeconds(),
  };
}

function wallAsUtc(wall: WallClock): number {
  return Date.UTC(wall.year, wall.month - 1, wall.day, wall.hour, wall.minute, wall.second);
}

/**
 * The instant at which London's wall clock reads `wall`.
 *
 * Two readings need a rule. In the hour skipped when the clocks go forward (01:00-01:59 on the
 * last Sunday of March) no instant matches: the reading is taken with the offset in force
 * before the change, so 01:30 becomes 02:30 BST, the time the user would have reached had the
 * clock not jumped. In the hour lived twice when the clocks go back (01:00-01:59 on the last
 * Sunday of October) the first of the two instants, still in summer time, is chosen.
 */
export function londonToInstant(wall: WallClock): number {
  const local = wallAsUtc(wall);
  const before = londonOffset(local - 3 * HOUR);
  const after = londonOffset(local + 3 * HOUR);
  const matches = [...new Set([before, after])]
    .map((offset) => local - offset)
    .filter((instant) => londonOffset(instant) === local - instant)
    .sort((a, b) => a - b);
  if (matches.length > 0) return matches[0];
  return local - before;
}

/** Formats an instant on London's wall clock with a date-fns pattern, in US English. */
export function formatLondon(instant: number, pattern: string): string {
  return format(new WallDate(instant + londonOffset(instant)), pattern, { locale: enUS });
}

/**
 * Formats an instant's own UTC fields, without any zone conversion: used where a stored
 * value is shown as it stands (sprint labels, an entry's stored date).
 */
export function formatUnconverted(instant: number, pattern: string): string {
  return format(new WallDate(instant), pattern, { locale: enUS });
}

/** The first and last second of a London calendar day, as instants. */
export function londonDayBounds(year: number, month: number, day: number): { start: number; end: number } {
  const start = londonToInstant({ year, month, day, hour: 0, minute: 0, second: 0 });
  const next = new Date(Date.UTC(year, month - 1, day + 1));
  const nextStart = londonToInstant({
    year: next.getUTCFullYear(),
    month: next.getUTCMonth() + 1,
    day: next.getUTCDate(),
    hour: 0,
    minute: 0,
    second: 0,
  });
  return { start, end: nextStart - 1000 };
}
