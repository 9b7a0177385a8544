import { describe, expect, it } from 'vitest';
import { dayLabel, weekdayLabel } from './dateText';

describe('days in our own texts', () => {
  it.each([
    [{ year: 2026, month: 12, day: 15 }, 'Dec 15, 2026', 'Tue, Dec 15, 2026'],
    [{ year: 2026, month: 1, day: 5 }, 'Jan 5, 2026', 'Mon, Jan 5, 2026'],
    [{ year: 2028, month: 2, day: 29 }, 'Feb 29, 2028', 'Tue, Feb 29, 2028'],
    // The last day of British summer time is a day like any other: no zone comes into it.
    [{ year: 2026, month: 10, day: 25 }, 'Oct 25, 2026', 'Sun, Oct 25, 2026'],
    [{ year: 2027, month: 1, day: 3 }, 'Jan 3, 2027', 'Sun, Jan 3, 2027'],
    [{ year: 99, month: 3, day: 1 }, 'Mar 1, 0099', 'Sun, Mar 1, 0099'],
  ])('%j reads %s, with its weekday %s', (day, plain, withWeekday) => {
    expect(dayLabel(day)).toBe(plain);
    expect(weekdayLabel(day)).toBe(withWeekday);
  });
});
