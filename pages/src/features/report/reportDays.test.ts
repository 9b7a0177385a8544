import { describe, expect, it } from 'vitest';
import { dayText, dayTotals, daysOf, matchingPreset, presetRange, weekStart, type RangePreset } from './reportDays';
import type { CalendarDay } from '../../shared/time/calendarDay';

const d = (text: string): CalendarDay => {
  const [year, month, day] = text.split('-').map(Number);
  return { year, month, day };
};

describe('quick ranges', () => {
  // Wednesday 2026-01-14; Sunday 2026-03-01 (the first of a month on a Sunday).
  it.each<[RangePreset, string, string, string]>([
    ['Today', '2026-01-14', '2026-01-14', '2026-01-14'],
    ['This week', '2026-01-14', '2026-01-12', '2026-01-18'],
    ['Last week', '2026-01-14', '2026-01-05', '2026-01-11'],
    ['This month', '2026-01-14', '2026-01-01', '2026-01-31'],
    ['Last month', '2026-01-14', '2025-12-01', '2025-12-31'],
    ['This week', '2026-03-01', '2026-02-23', '2026-03-01'],
    ['Last week', '2026-03-02', '2026-02-23', '2026-03-01'],
    ['This month', '2028-02-10', '2028-02-01', '2028-02-29'],
    ['Last month', '2026-03-31', '2026-02-01', '2026-02-28'],
  ])('%s seen from %s runs %s to %s', (preset, today, from, to) => {
    const range = presetRange(preset, d(today));
    expect([dayText(range.from), dayText(range.to)]).toEqual([from, to]);
    expect(matchingPreset(range, d(today))).toBe(today === from && today === to ? 'Today' : preset);
  });

  it('names no quick range for days of the user\'s own choosing', () => {
    expect(matchingPreset({ from: d('2026-01-02'), to: d('2026-01-09') }, d('2026-01-14'))).toBeNull();
  });
});

describe('days of a range', () => {
  it('starts weeks on Monday', () => {
    expect(['2026-01-12', '2026-01-14', '2026-01-18', '2026-01-19'].map((day) => dayText(weekStart(d(day))))).toEqual([
      '2026-01-12',
      '2026-01-12',
      '2026-01-12',
      '2026-01-19',
    ]);
  });

  it('lists every day of a range across a month\'s end, and none for a from day after the to day', () => {
    expect(daysOf(d('2026-02-27'), d('2026-03-02')).map(dayText)).toEqual(['2026-02-27', '2026-02-28', '2026-03-01', '2026-03-02']);
    expect(daysOf(d('2026-03-02'), d('2026-03-01'))).toEqual([]);
  });

  it('fills the empty days of a short range, and lists only days with time for a long one', () => {
    const withTime = [{ day: '2026-01-13', seconds: 600, entry_count: 1 }];
    expect(dayTotals(d('2026-01-12'), d('2026-01-14'), withTime)).toEqual([
      { day: '2026-01-12', seconds: 0, entry_count: 0 },
      { day: '2026-01-13', seconds: 600, entry_count: 1 },
      { day: '2026-01-14', seconds: 0, entry_count: 0 },
    ]);
    expect(dayTotals(d('2026-01-01'), d('2026-12-31'), withTime)).toEqual(withTime);
  });
});
