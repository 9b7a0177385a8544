// Days in the texts of our own (outside the fixed patterns of the entry rows, the sprint labels
// and the date fields), in one style: "Dec 15, 2026", with the weekday where the day's place in
// the week matters ("Tue, Dec 15, 2026").
import type { CalendarDay } from './calendarDay';
import { formatUnconverted } from './london';

const instantOf = (day: CalendarDay) => {
  const date = new Date(Date.UTC(2000, day.month - 1, day.day));
  // Years below 100 would otherwise be read as 19xx.
  date.setUTCFullYear(day.year);
  return date.getTime();
};

/** "Dec 15, 2026". */
export function dayLabel(day: CalendarDay): string {
  return formatUnconverted(instantOf(day), 'MMM d, yyyy');
}

/** "Tue, Dec 15, 2026". */
export function weekdayLabel(day: CalendarDay): string {
  return formatUnconverted(instantOf(day), 'EEE, MMM d, yyyy');
}
