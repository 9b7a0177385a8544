import { describe, expect, it } from 'vitest';
import { elapsedText, minutesText } from './elapsed';
import { START_ADJUSTMENTS, adjustedStart } from './startAdjustment';
import { formatStored, parseStored } from './stored';

const START = '2026-06-15 09:00:00';
const after = (seconds: number) => parseStored(START) + seconds * 1000;

describe('elapsed text', () => {
  it.each([
    [0, '0s'],
    [29, '29s'],
    [30, '1m'],
    [89, '1m'],
    [90, '2m'],
    [59 * 60 + 40, '60m'],
    [60 * 60 + 29, '60m'],
    [60 * 60 + 30, '1h 1m'],
    [61 * 60, '1h 1m'],
    [120 * 60, '2h 0m'],
    [25 * 3600, '25h 0m'],
  ])('%i s after the start: %s', (seconds, text) => {
    expect(elapsedText(START, after(seconds))).toBe(text);
  });

  it.each([
    ['a start later than now counts its distance', '2026-06-15 09:02:00', after(0), '2m'],
    ['a fraction of the current second is dropped', START, after(29) + 999, '29s'],
    ['no start', null, after(10), ''],
    ['an unreadable start', 'yesterday', after(10), ''],
    // The machine zone (New York) changes its clocks that night; the text must not.
    ['across a clock change of the machine zone', '2026-03-08 06:30:00', parseStored('2026-03-08 07:30:00'), '60m'],
  ])('%s', (_, start, now, text) => {
    expect(elapsedText(start, now)).toBe(text);
  });
});

describe('gap length text', () => {
  it.each([
    [0, '0m'],
    [45, '45m'],
    [59, '59m'],
    [60, '1h 0m'],
    [125, '2h 5m'],
    [480, '8h 0m'],
  ])('%i minutes: %s', (minutes, text) => {
    expect(minutesText(minutes)).toBe(text);
  });
});

describe('start adjustments', () => {
  const item = (label: string) => START_ADJUSTMENTS.find((a) => a.label === label)!;

  it('lists the items in menu order', () => {
    expect(START_ADJUSTMENTS.map((a) => a.label)).toEqual([
      'Add 15 minutes',
      'Add 5 minutes',
      'Remove 5 minutes',
      'Remove 15 minutes',
    ]);
  });

  it.each([
    ['Add 15 minutes', 60, '2026-06-15 08:45:00'],
    ['Add 5 minutes', 60, '2026-06-15 08:55:00'],
    ['Remove 5 minutes', 3600, '2026-06-15 09:05:00'],
    ['Remove 15 minutes', 3600, '2026-06-15 09:15:00'],
    // Never past the present: the start becomes now.
    ['Remove 15 minutes', 300, '2026-06-15 09:05:00'],
    ['Remove 5 minutes', 120, '2026-06-15 09:02:00'],
    ['Remove 5 minutes', 300, '2026-06-15 09:05:00'],
  ])('%s, %i s after the start: %s', (label, seconds, expected) => {
    expect(adjustedStart(START, item(label), after(seconds))).toBe(expected);
  });

  it('removing 15 minutes from a task started 5 minutes ago shows 0s', () => {
    const now = after(300);
    expect(elapsedText(adjustedStart(START, item('Remove 15 minutes'), now), now)).toBe('0s');
  });

  it('adding 5 minutes twice to a task started 2 minutes ago shows 12m', () => {
    const now = after(120);
    const once = adjustedStart(START, item('Add 5 minutes'), now);
    const twice = adjustedStart(once, item('Add 5 minutes'), now);
    expect(elapsedText(twice, now)).toBe('12m');
  });

  it('moves nothing without a readable start', () => {
    expect(adjustedStart(null, item('Add 5 minutes'), after(0))).toBeNull();
    expect(adjustedStart('soon', item('Add 5 minutes'), after(0))).toBeNull();
  });

  it('writes the stored form in UTC whatever the machine zone', () => {
    const start = '2026-03-08 06:58:00'; // 01:58 in New York, minutes before its clocks go forward
    expect(adjustedStart(start, item('Remove 5 minutes'), parseStored('2026-03-08 08:00:00'))).toBe(
      formatStored(parseStored('2026-03-08 07:03:00')),
    );
  });
});
