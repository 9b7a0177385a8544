import { describe, expect, it } from 'vitest';
import { IDLE_WATCH_START, idleReport, idleThresholdMinutes, type IdleReturn, type IdleWatch } from './idle';

const MIN = 60_000;
const T0 = Date.UTC(2026, 5, 15, 9, 0, 0);

/** Feeds reports [minutes after T0, idle seconds] on a fake clock; answers every return seen. */
function run(reports: [number, number][], options: { threshold?: number; trackingSince?: number | null } = {}) {
  let watch: IdleWatch = IDLE_WATCH_START;
  const returns: { at: number; idleSince: number; returnedAt: number }[] = [];
  for (const [minutes, idleSeconds] of reports) {
    const now = T0 + minutes * MIN;
    const step = idleReport(watch, {
      now,
      idleSeconds,
      thresholdMinutes: options.threshold ?? 10,
      trackingSince: options.trackingSince === undefined ? T0 - 60 * MIN : options.trackingSince,
    });
    watch = step.watch;
    if (step.returned) returns.push({ at: minutes, ...toMinutes(step.returned) });
  }
  return returns;
}
const toMinutes = (r: IdleReturn) => ({ idleSince: (r.idleSince - T0) / MIN, returnedAt: (r.returnedAt - T0) / MIN });

describe('idle return', () => {
  it.each<[string, [number, number][], { threshold?: number; trackingSince?: number | null }, ReturnType<typeof run>]>([
    ['active all along: nothing', [[0, 0], [1, 5], [2, 30]], {}, []],
    ['idle less than the threshold: nothing', [[0, 0], [9, 540], [9.5, 2]], {}, []],
    [
      'idle past the threshold, then back: asked once, from when idleness began',
      [[0, 0], [12, 12 * 60], [20, 20 * 60], [25, 30], [26, 1]],
      {},
      [{ at: 25, idleSince: 0, returnedAt: 24.5 }],
    ],
    [
      'the threshold is the setting',
      [[0, 0], [6, 6 * 60], [7, 0]],
      { threshold: 5 },
      [{ at: 7, idleSince: 0, returnedAt: 7 }],
    ],
    [
      'a gap in the reports longer than the threshold (sleep) counts from the last report',
      [[0, 0], [1, 0], [45, 0]],
      {},
      [{ at: 45, idleSince: 1, returnedAt: 45 }],
    ],
    [
      'a gap in the reports while the idle count runs on counts from the idle count',
      [[0, 0], [1, 0], [45, 30 * 60], [46, 0]],
      {},
      [{ at: 46, idleSince: 15, returnedAt: 46 }],
    ],
    [
      'idleness that began before tracking started counts from the start',
      [[0, 0], [30, 40 * 60], [31, 0]],
      { trackingSince: T0 + 25 * MIN },
      [],
    ],
    [
      'idleness that began before tracking started, long enough after it',
      [[0, 0], [50, 50 * 60], [51, 0]],
      { trackingSince: T0 + 20 * MIN },
      [{ at: 51, idleSince: 20, returnedAt: 51 }],
    ],
    ['not tracking: nothing is watched', [[0, 0], [30, 30 * 60], [31, 0]], { trackingSince: null }, []],
  ])('%s', (_name, reports, options, expected) => {
    expect(run(reports, options)).toEqual(expected);
  });

  it('stops watching when tracking stops while away', () => {
    let step = idleReport(IDLE_WATCH_START, { now: T0, idleSeconds: 0, thresholdMinutes: 10, trackingSince: T0 });
    step = idleReport(step.watch, { now: T0 + 20 * MIN, idleSeconds: 1200, thresholdMinutes: 10, trackingSince: T0 });
    expect(step.watch.idleSince).toBe(T0);
    step = idleReport(step.watch, { now: T0 + 21 * MIN, idleSeconds: 0, thresholdMinutes: 10, trackingSince: null });
    expect(step.returned).toBeNull();
    expect(step.watch.idleSince).toBeNull();
  });
});

describe('idle threshold setting', () => {
  it.each([
    [undefined, 10],
    ['15', 10],
    [Number.NaN, 10],
    [0, 1],
    [15, 15],
    [7.6, 8],
    [100000, 240],
  ])('%s → %i minutes', (stored, minutes) => {
    expect(idleThresholdMinutes(stored)).toBe(minutes);
  });
});
