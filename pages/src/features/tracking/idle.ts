// Time away from the keyboard while a task is tracked. The shell reports the session's idle
// seconds every few seconds ("session:idle"); this rule decides when the user has come back
// from an absence long enough to ask about, and where that absence began.

export const DEFAULT_IDLE_MINUTES = 10;
/** The setting's bounds: a shorter threshold asks all the time, a longer one never. */
export const MIN_IDLE_MINUTES = 1;
export const MAX_IDLE_MINUTES = 240;

/** The threshold in minutes from a stored setting; anything unusable means the default. */
export function idleThresholdMinutes(stored: unknown): number {
  if (typeof stored !== 'number' || !Number.isFinite(stored)) return DEFAULT_IDLE_MINUTES;
  return Math.min(MAX_IDLE_MINUTES, Math.max(MIN_IDLE_MINUTES, Math.round(stored)));
}

export interface IdleWatch {
  /** When the current absence began (ms), once it has passed the threshold; null otherwise. */
  idleSince: number | null;
  /** When the last report arrived (ms); null before the first. */
  lastReportAt: number | null;
}

export const IDLE_WATCH_START: IdleWatch = Object.freeze({ idleSince: null, lastReportAt: null });

/** An absence to ask about: from `idleSince` until the user came back at `returnedAt`. */
export interface IdleReturn {
  idleSince: number;
  returnedAt: number;
}

export interface IdleStep {
  watch: IdleWatch;
  /** Set on the report at which the user is back from an absence past the threshold. */
  returned: IdleReturn | null;
}

/**
 * One report of the session's idle seconds at `now`.
 *
 * - Idle at least the threshold: the absence began `idleSeconds` ago (never before the start
 *   of tracking, `trackingSince`); nothing is asked yet.
 * - Reports stopped for longer than the threshold (the machine slept, so nobody was there) and
 *   the idle count is short again: the absence began at the last report before the gap.
 * - Back (idle below the threshold) after either: the absence is answered once, ending now.
 * - Not tracking: nothing is watched.
 */
export function idleReport(
  watch: IdleWatch,
  report: { now: number; idleSeconds: number; thresholdMinutes: number; trackingSince: number | null },
): IdleStep {
  const { now, idleSeconds, thresholdMinutes, trackingSince } = report;
  if (trackingSince === null || !Number.isFinite(idleSeconds)) {
    return { watch: { idleSince: null, lastReportAt: now }, returned: null };
  }
  const threshold = thresholdMinutes * 60_000;
  const idleMs = Math.max(0, idleSeconds * 1000);
  let idleSince = watch.idleSince;
  if (idleMs >= threshold) {
    const began = now - idleMs;
    idleSince = idleSince === null ? began : Math.min(idleSince, began);
  } else if (idleSince === null && watch.lastReportAt !== null && now - watch.lastReportAt >= threshold) {
    // The session's own count may have restarted on waking; the silence itself is the absence.
    idleSince = watch.lastReportAt;
  }
  if (idleSince !== null) idleSince = Math.max(idleSince, trackingSince);
  if (idleSince !== null && idleMs < threshold) {
    const returned = now - idleSince >= threshold ? { idleSince, returnedAt: now - idleMs } : null;
    return { watch: { idleSince: null, lastReportAt: now }, returned };
  }
  return { watch: { idleSince, lastReportAt: now }, returned: null };
}

/** What the user chose on return. */
export type IdleChoice = 'keep' | 'discard-continue' | 'discard-stop' | 'stop';

export const IDLE_CHOICES: readonly { choice: IdleChoice; label: string }[] = [
  { choice: 'keep', label: 'Keep the time' },
  { choice: 'discard-continue', label: 'Discard it and carry on' },
  { choice: 'discard-stop', label: 'Discard it and stop' },
  { choice: 'stop', label: 'Stop tracking' },
];
