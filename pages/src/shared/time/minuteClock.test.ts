import { describe, expect, it } from 'vitest';
import { MINUTE, minuteOf, startMinuteClock, type MinuteClockDeps, type MinuteMemory } from './minuteClock';

/**
 * A simulated clock whose timers fire late by whatever `lateness` says, as a busy page's
 * timers do; the clock runs the timers in order of their firing time.
 */
function simulated(startAt: number, lateness: (n: number) => number) {
  let now = startAt;
  let fired = 0;
  let timers: { at: number; callback: () => void; id: number }[] = [];
  let nextId = 1;
  const deps: MinuteClockDeps = {
    now: () => now,
    setTimeout: (callback, ms) => {
      const id = nextId++;
      timers.push({ at: now + ms + lateness(fired++), callback, id });
      return id;
    },
    clearTimeout: (handle) => {
      timers = timers.filter((t) => t.id !== handle);
    },
  };
  const runUntil = (end: number) => {
    for (;;) {
      timers.sort((a, b) => a.at - b.at);
      const next = timers[0];
      if (!next || next.at > end) break;
      timers.shift();
      now = Math.max(now, next.at);
      next.callback();
    }
    now = end;
  };
  return { deps, runUntil, set: (t: number) => (now = t) };
}

const DAY_START = Date.UTC(2026, 5, 15, 0, 0, 17, 431); // an arbitrary second of a minute

function checkedMinutes(lateness: (n: number) => number, minutes = 24 * 60) {
  const sim = simulated(DAY_START, lateness);
  const checked: number[] = [];
  const stop = startMinuteClock((start) => checked.push(start), { last: null }, sim.deps);
  sim.runUntil(DAY_START + minutes * MINUTE);
  stop();
  return checked.map(minuteOf);
}

const everyMinuteOfTheDay = Array.from({ length: 24 * 60 }, (_, i) => minuteOf(DAY_START) + 1 + i).filter(
  (m) => m <= minuteOf(DAY_START + 24 * 60 * MINUTE),
);

describe('minute clock', () => {
  it.each([
    ['on time', () => 0],
    ['always 900 ms late', () => 900],
    ['late by a growing, varying amount', (n: number) => (n * 37) % 2000],
    ['now and then 70 s late', (n: number) => (n % 97 === 5 ? 70_000 : 120)],
    ['firing early now and then (clock slew)', (n: number) => (n % 13 === 0 ? -400 : 30)],
  ])('checks each minute of a simulated day exactly once with a timer %s', (_, lateness) => {
    expect(checkedMinutes(lateness)).toEqual(everyMinuteOfTheDay);
  });

  it('passes the start of each minute to the check, even when the firing comes late', () => {
    const sim = simulated(DAY_START, () => 5_000);
    const checked: number[] = [];
    startMinuteClock((start) => checked.push(start), { last: null }, sim.deps);
    sim.runUntil(DAY_START + 3 * MINUTE);
    expect(checked.every((start) => start % MINUTE === 0)).toBe(true);
  });

  it('does not send a burst for minutes passed over while the page was suspended', () => {
    const checked = checkedMinutes((n) => (n === 10 ? 30 * MINUTE : 0), 60);
    const gapsOver = checked.slice(1).map((m, i) => m - checked[i]).filter((d) => d > 1);
    expect(gapsOver).toHaveLength(1);
    expect(new Set(checked).size).toBe(checked.length);
  });

  it('checks no minute twice across a restart within the same minute', () => {
    const sim = simulated(DAY_START, () => 0);
    const memory: MinuteMemory = { last: null };
    const checked: number[] = [];
    let stop = startMinuteClock((start) => checked.push(start), memory, sim.deps);
    sim.runUntil(DAY_START + 2 * MINUTE + 100); // just after a turn: that minute is checked
    stop();
    stop = startMinuteClock((start) => checked.push(start), memory, sim.deps);
    sim.runUntil(DAY_START + 4 * MINUTE);
    stop();
    expect(checked.map(minuteOf)).toEqual([1, 2, 3, 4].map((i) => minuteOf(DAY_START) + i));
  });

  it('checks nothing after it is stopped', () => {
    const sim = simulated(DAY_START, () => 0);
    const checked: number[] = [];
    const stop = startMinuteClock((start) => checked.push(start), { last: null }, sim.deps);
    stop();
    sim.runUntil(DAY_START + 5 * MINUTE);
    expect(checked).toEqual([]);
  });

  it('waits for the next minute when the clock was set back', () => {
    const sim = simulated(DAY_START, () => 0);
    const checked: number[] = [];
    startMinuteClock((start) => checked.push(start), { last: null }, sim.deps);
    sim.runUntil(DAY_START + 3 * MINUTE);
    sim.set(DAY_START + MINUTE); // set back by two minutes
    sim.runUntil(DAY_START + 5 * MINUTE);
    expect(checked.map(minuteOf)).toEqual([1, 2, 3, 4, 5].map((i) => minuteOf(DAY_START) + i));
  });
});
