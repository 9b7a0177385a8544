import { addDays, format, startOfDay } from 'date-fns';
import { describe, expect, it } from 'vitest';
import { entryMinutes, totalMinutes } from './durations';
import { formatLondon, formatUnconverted, londonDayBounds, londonToInstant, londonWallClock } from './london';
import { formatStored, parseStored } from './stored';
import { WallDate } from './wallDate';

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

  it("agrees with the engine's zone database around every clock change from 1996 to 2060", () => {
    const engine = new Intl.DateTimeFormat('en-GB', {
      timeZone: 'Europe/London',
      hourCycle: 'h23',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      second: '2-digit',
    });
    const engineReading = (instant: number) => {
      const part = Object.fromEntries(engine.formatToParts(new Date(instant)).map((p) => [p.type, p.value]));
      return `${part.year}-${part.month}-${part.day} ${part.hour}:${part.minute}:${part.second}`;
    };
    const differing: string[] = [];
    for (let year = 1996; year <= 2060; year++) {
      // Every half hour of the last eight days of March and October, and a winter and a summer day.
      const stretches = [Date.UTC(year, 2, 24), Date.UTC(year, 9, 24), Date.UTC(year, 0, 10), Date.UTC(year, 6, 10)];
      for (const [i, from] of stretches.entries()) {
        const until = from + (i < 2 ? 8 : 1) * 24 * 3_600_000;
        for (let t = from; t < until; t += 30 * 60_000) {
          const ours = formatLondon(t, 'yyyy-MM-dd HH:mm:ss');
          if (ours !== engineReading(t)) differing.push(`${formatStored(t)}: ${ours} / ${engineReading(t)}`);
        }
      }
    }
    expect(differing).toEqual([]);
  });

  it.each([
    ['a fraction of a second before the spring change', Date.UTC(2026, 2, 29, 0, 59, 59, 999), '2026-03-29 00:59:59'],
    ['a second before 1970', Date.UTC(1969, 11, 31, 23, 59, 59), '1969-12-31 23:59:59'],
    // Date.UTC reads years 0-99 as 1900-1999; the rule must not.
    ['a summer noon of the year 25', new Date(0).setUTCFullYear(25, 6, 1) + 12 * 3_600_000, '0025-07-01 13:00:00'],
  ])('%s reads on the wall clock without the machine zone', (_, instant, shown) => {
    const wall = londonWallClock(instant);
    const text = formatLondon(instant, 'yyyy-MM-dd HH:mm:ss');
    expect(text).toBe(
      `${String(wall.year).padStart(4, '0')}-${String(wall.month).padStart(2, '0')}-${String(wall.day).padStart(2, '0')} ` +
        `${String(wall.hour).padStart(2, '0')}:${String(wall.minute).padStart(2, '0')}:${String(wall.second).padStart(2, '0')}`,
    );
    expect(text).toBe(shown);
  });

  it('reads a wall time the machine zone skips, and date arithmetic keeps to the wall fields', () => {
    // 02:30 on 8 March 2026 does not exist in New York, the zone the tests run in.
    const skipped = new WallDate(Date.UTC(2026, 2, 8, 2, 30));
    expect(format(skipped, 'yyyy-MM-dd p')).toBe('2026-03-08 2:30 AM');
    expect(format(addDays(startOfDay(skipped), 1), 'yyyy-MM-dd HH:mm')).toBe('2026-03-09 00:00');
    expect(addDays(skipped, 1)).toBeInstanceOf(WallDate);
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
