// The report's days: London calendar days as the core takes them ("yyyy-MM-dd"), the quick
// ranges beside the From and To fields, the weeks of the timesheet (Monday first, as in the UK)
// and the per-day totals with the days that hold no time filled in.
import type { ReportDayTotal } from '../../shared/bridge/contract';
import type { CalendarDay } from '../../shared/time/calendarDay';

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** "2026-06-16". */
export function dayText(day: CalendarDay): string {
  return `${pad(day.year, 4)}-${pad(day.month)}-${pad(day.day)}`;
}

/** The day a "yyyy-MM-dd" text names. */
export function dayOfText(text: string): CalendarDay {
  const [year, month, day] = text.split('-').map(Number);
  return { year, month, day };
}

function utc(day: CalendarDay): Date {
  const date = new Date(Date.UTC(day.year, day.month - 1, day.day));
  date.setUTCFullYear(day.year);
  return date;
}

function fromUtc(date: Date): CalendarDay {
  return { year: date.getUTCFullYear(), month: date.getUTCMonth() + 1, day: date.getUTCDate() };
}

/** `day` moved by a number of days. */
export function addDays(day: CalendarDay, days: number): CalendarDay {
  const date = utc(day);
  date.setUTCDate(date.getUTCDate() + days);
  return fromUtc(date);
}

/** Negative, zero or positive as `a` is before, on or after `b`. */
export function compareDays(a: CalendarDay, b: CalendarDay): number {
  return utc(a).getTime() - utc(b).getTime();
}

/** The Monday of the week `day` lies in. */
export function weekStart(day: CalendarDay): CalendarDay {
  const weekday = (utc(day).getUTCDay() + 6) % 7; // Monday 0 ... Sunday 6
  return addDays(day, -weekday);
}

/** Every day from `from` to `to`, both included; none when `from` is after `to`. */
export function daysOf(from: CalendarDay, to: CalendarDay): CalendarDay[] {
  const days: CalendarDay[] = [];
  for (let day = from; compareDays(day, to) <= 0; day = addDays(day, 1)) days.push(day);
  return days;
}

export interface DayRange {
  from: CalendarDay;
  to: CalendarDay;
}

export const RANGE_PRESETS = ['Today', 'This week', 'Last week', 'This month', 'Last month'] as const;
export type RangePreset = (typeof RANGE_PRESETS)[number];

/** The days a quick range stands for, seen from `today` (weeks run Monday to Sunday). */
export function presetRange(preset: RangePreset, today: CalendarDay): DayRange {
  const monday = weekStart(today);
  const firstOfMonth = { ...today, day: 1 };
  const lastOfMonth = (first: CalendarDay) => addDays(fromUtc(new Date(Date.UTC(first.year, first.month, 1))), -1);
  switch (preset) {
    case 'Today':
      return { from: today, to: today };
    case 'This week':
      return { from: monday, to: addDays(monday, 6) };
    case 'Last week':
      return { from: addDays(monday, -7), to: addDays(monday, -1) };
    case 'This month':
      return { from: firstOfMonth, to: lastOfMonth(firstOfMonth) };
    case 'Last month': {
      const first = { ...addDays(firstOfMonth, -1), day: 1 };
      return { from: first, to: lastOfMonth(first) };
    }
  }
}

/** The quick range the fields show now, if any. */
export function matchingPreset(range: DayRange, today: CalendarDay): RangePreset | null {
  for (const preset of RANGE_PRESETS) {
    const candidate = presetRange(preset, today);
    if (compareDays(candidate.from, range.from) === 0 && compareDays(candidate.to, range.to) === 0) return preset;
  }
  return null;
}

/**
 * The per-day totals of a range with its empty days as zeros, for ranges short enough to list
 * every day; a longer range lists only the days that hold time.
 */
export function dayTotals(from: CalendarDay, to: CalendarDay, withTime: readonly ReportDayTotal[], everyDayUpTo = 31): ReportDayTotal[] {
  const days = daysOf(from, to);
  if (days.length > everyDayUpTo) return [...withTime];
  const byDay = new Map(withTime.map((total) => [total.day, total]));
  return days.map((day) => byDay.get(dayText(day)) ?? { day: dayText(day), seconds: 0, entry_count: 0 });
}
