import { describe, expect, it } from 'vitest';
import { entryMinutes, totalMinutes } from './durations';
import { formatLondon, formatUnconverted, londonDayBounds, londonToInstant, londonWallClock } from './london';
import { formatStored, parseStored } from './stored';

const at = (value: string) => parseStored(value);

describe('stored readings', () => {
  it.each([
    ['2026-06-15 09:30:00', Date.UTC(2026, 5, 15, 9, 30, 0)],
    ['2026-06-15T09:30:00', Date.UTC(2026, 5, 15, 9, 30, 0)],
    ['2026-06-15 09:30:00.250', Date.UTC(2026, 5, 15, 9, 30, 0, 250)],
    ['2026-06-15', NaN],
    ['', NaN],
    ['2026-06-15 09:30:00Z', NaN],
  ])('%s reads as %s', (text, instant) => {
    expect(parseStored(text)).toBe(instant);
  });

  it('writes back the stored form without fractions', () => {
    expect(formatStored(Date.UTC(2026, 0, 5, 7, 8, 9, 999))).toBe('2026-01-05 07:08:09');
  });

  it('does not depend on the machine zone', () => {
    expect(process.env.TZ).not.toBe('Europe/London');
    expect(formatStored(parseStored('2026-03-29 00:59:59'))).toBe('2026-03-29 00:59:59');
  });
});

describe('London wall clock', () => {
  it.each([
    ['winter', '2026-01-15 09:30:00', '9:30 AM'],
    ['summer', '2026-06-15 09:30:00', '10:30 AM'],
    ['just before the spring change', '2026-03-29 00:59:59', '12:59 AM'],
    ['at the spring change', '2026-03-29 01:00:00', '2:00 AM'],
    ['first 01:30 in October', '2026-10-25 00:30:00', '1:30 AM'],
    ['second 01:30 in October', '2026-10-25 01:30:00', '1:30 AM'],
  ])('%s: %s shows %s', (_, stored, shown) => {
    expect(formatLondon(at(stored), 'p')).toBe(shown);
  });

  it.each([
    ['winter', { year: 2026, month: 1, day: 15, hour: 10, minute: 45, second: 0 }, '2026-01-15 10:45:00'],
    ['summer', { year: 2026, month: 6, day: 15, hour: 10, minute: 45, second: 0 }, '2026-06-15 09:45:00'],
    ['a London time on the UTC day before', { year: 2026, month: 6, day: 16, hour: 0, minute: 30, second: 0 }, '2026-06-15 23:30:00'],
    // 01:30 does not exist on 29 March 2026: read with the winter offset, it is 02:30 BST.
    ['the skipped hour', { year: 2026, month: 3, day: 29, hour: 1, minute: 30, second: 0 }, '2026-03-29 01:30:00'],
    ['after the skipped hour', { year: 2026, month: 3, day: 29, hour: 2, minute: 30, second: 0 }, '2026-03-29 01:30:00'],
    // 01:30 happens twice on 25 October 2026: the first, in summer time, is taken.
    ['the repeated hour', { year: 2026, month: 10, day: 25, hour: 1, minute: 30, second: 0 }, '2026-10-25 00:30:00'],
    ['after the repeated hour', { year: 2026, month: 10, day: 25, hour: 2, minute: 0, second: 0 }, '2026-10-25 02:00:00'],
  ])('%s: London %o is stored as %s', (_, wall, stored) => {
    expect(formatStored(londonToInstant(wall))).toBe(stored);
  });

  it('round-trips every hour of a year through the wall clock', () => {
    for (let t = Date.UTC(2026, 0, 1); t < Date.UTC(2027, 0, 1); t += 60 * 60_000) {
      const wall = londonWallClock(t);
      const back = londonToInstant(wall);
      // Only the repeated October hour maps two instants to one reading.
      if (back !== t) expect(t - back).toBe(3_600_000);
    }
  });

  it.each([
    ['summer day', [2026, 6, 16], '2026-06-15 23:00:00', '2026-06-16 22:59:59'],
    ['winter day', [2026, 1, 15], '2026-01-15 00:00:00', '2026-01-15 23:59:59'],
    ['spring change day (23 hours)', [2026, 3, 29], '2026-03-29 00:00:00', '2026-03-29 22:59:59'],
    ['autumn change day (25 hours)', [2026, 10, 25], '2026-10-24 23:00:00', '2026-10-25 23:59:59'],
  ])('%s bounds', (_, [y, m, d], start, end) => {
    const bounds = londonDayBounds(y, m, d);
    expect([formatStored(bounds.start), formatStored(bounds.end)]).toEqual([start, end]);
  });

  it('formats stored values unconverted where a label shows them as they stand', () => {
    expect(formatUnconverted(at('2026-06-15 23:30:00'), 'PPPp')).toBe('June 15th, 2026 at 11:30 PM');
  });
});

describe('totalMinutes', () => {
  const entry = (created_at: string, ended_at: string) => ({ created_at, ended_at });
  it.each([
    ['no entries', [], 0],
    ['09:00:00 to 10:30:59', [entry('2026-01-15 09:00:00', '2026-01-15 10:30:59')], 90],
    [
      '30 and 45 minutes',
      [entry('2026-01-15 09:00:00', '2026-01-15 09:30:00'), entry('2026-01-15 10:00:00', '2026-01-15 10:45:00')],
      75,
    ],
    ['an end before its start', [entry('2026-01-15 10:00:00', '2026-01-15 09:00:00')], 60],
    ['across the spring change of a machine zone', [entry('2026-03-08 06:00:00', '2026-03-08 08:00:00')], 120],
  ])('%s', (_, entries, minutes) => {
    expect(totalMinutes(entries)).toBe(minutes);
  });

  it('counts an unreadable entry as nothing rather than NaN', () => {
    expect(entryMinutes(entry('garbage', '2026-01-15 10:00:00'))).toBe(0);
  });
});
