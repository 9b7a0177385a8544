// A timer that runs a check once for every minute of the clock. A timer repeating every 60 s
// from an arbitrary start drifts (each firing comes a little late, and late timers of a busy or
// hidden page come later still), so a check can land twice in one minute or pass over one. This
// clock instead waits for the start of the next minute each time, and remembers the last minute
// it checked: a firing in a minute already checked only waits again, and a firing that comes
// late checks the minute it passed over before the current one.

export const MINUTE = 60_000;

/** The minutes since the epoch that hold an instant. */
export function minuteOf(instant: number): number {
  return Math.floor(instant / MINUTE);
}

export interface MinuteClockDeps {
  now: () => number;
  setTimeout: (callback: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
}

const realDeps: MinuteClockDeps = {
  now: () => Date.now(),
  setTimeout: (callback, ms) => setTimeout(callback, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/**
 * How far back a late firing reaches: the minute before the current one. A page that was
 * suspended for longer does not send a burst of stale reminders when it wakes.
 */
export const CATCH_UP_MINUTES = 1;

// Fired a little after the minute has turned, so that a timer that keeps time to the
// millisecond does not fire in the last instant of the minute before.
const AFTER_THE_TURN = 50;

/** The last minute checked, kept across restarts of the clock so that no minute is checked twice. */
export interface MinuteMemory {
  last: number | null;
}

/**
 * Runs `check(minuteStart)` once for each minute from the next one on, until the returned
 * function is called. `memory` holds the last minute checked; the first firing checks no minute
 * at or before the one in which the clock starts.
 */
export function startMinuteClock(
  check: (minuteStart: number) => void,
  memory: MinuteMemory = { last: null },
  deps: MinuteClockDeps = realDeps,
): () => void {
  const startMinute = minuteOf(deps.now());
  if (memory.last === null || memory.last < startMinute) memory.last = startMinute;
  let handle: unknown = null;
  let stopped = false;

  const schedule = () => {
    const now = deps.now();
    const wait = (minuteOf(now) + 1) * MINUTE - now + AFTER_THE_TURN;
    handle = deps.setTimeout(fire, wait);
  };

  const fire = () => {
    handle = null;
    if (stopped) return;
    const current = minuteOf(deps.now());
    const last = memory.last ?? current - 1;
    // The clock may have been set back: the minutes ahead are checked as they come again only
    // once they pass the last one checked.
    const first = Math.max(last + 1, current - CATCH_UP_MINUTES);
    for (let minute = first; minute <= current && !stopped; minute++) {
      memory.last = minute;
      check(minute * MINUTE);
    }
    if (!stopped) schedule();
  };

  schedule();
  return () => {
    stopped = true;
    if (handle !== null) deps.clearTimeout(handle);
    handle = null;
  };
}
