// Calendar days as the windows show them: London's days, held as plain year-month-day values so
// that the machine's own zone never shifts them. Date pickers work on the machine's local
// midnight of the same year, month and day; these functions carry a day in and out of them.
import { londonWallClock } from './london';

/** A calendar day: month 1-12. */
export interface CalendarDay {
  year: number;
  month: number;
  day: number;
}

/** London's calendar day at an instant. */
export function londonDayOf(instant: number): CalendarDay {
  const { year, month, day } = londonWallClock(instant);
  return { year, month, day };
}

/** The day after `day`. */
export function nextDay(day: CalendarDay): CalendarDay {
  const next = new Date(Date.UTC(day.year, day.month - 1, day.day + 1));
  return { year: next.getUTCFullYear(), month: next.getUTCMonth() + 1, day: next.getUTCDate() };
}

/** The machine-local midnight that a date picker shows as `day`. */
export function pickerDate(day: CalendarDay): Date {
  const date = new Date(day.year, day.month - 1, day.day);
  // Years below 100 would otherwise be read as 19xx.
  date.setFullYear(day.year);
  return date;
}

/** The day a date picker's value stands for. */
export function dayOfPickerDate(date: Date): CalendarDay {
  return { year: date.getFullYear(), month: date.getMonth() + 1, day: date.getDate() };
}

export function sameDay(a: CalendarDay, b: CalendarDay): boolean {
  return a.year === b.year && a.month === b.month && a.day === b.day;
}
