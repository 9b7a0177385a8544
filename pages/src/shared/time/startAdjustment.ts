// Moving the recorded start of the active task: "Add" makes the tracked time longer (the start
// moves earlier), "Remove" makes it shorter but never moves the start past the present.
import { formatStored, parseStored } from './stored';

export interface StartAdjustment {
  label: string;
  /** minutes added to the tracked time; negative to remove */
  minutes: number;
}

/** The adjust menu's items, in the order they are listed. */
export const START_ADJUSTMENTS: readonly StartAdjustment[] = [
  { label: 'Add 15 minutes', minutes: 15 },
  { label: 'Add 5 minutes', minutes: 5 },
  { label: 'Remove 5 minutes', minutes: -5 },
  { label: 'Remove 15 minutes', minutes: -15 },
];

const MINUTE = 60_000;

/**
 * The new stored start after an adjustment at instant `now`, or null when there is no start to
 * move (none, or one that cannot be read). "Add" stops at `earliest`, the end of the previous
 * entry (see previousEntryEnd): the same minutes are never counted twice.
 */
export function adjustedStart(
  start: string | null | undefined,
  adjustment: StartAdjustment,
  now: number,
  earliest: number | null = null,
): string | null {
  const from = parseStored(start);
  if (!Number.isFinite(from)) return null;
  let moved = from - adjustment.minutes * MINUTE;
  if (adjustment.minutes > 0 && earliest !== null && moved < earliest) moved = Math.min(from, earliest);
  const present = Math.floor(now / 1000) * 1000;
  return formatStored(adjustment.minutes < 0 && moved > present ? present : moved);
}
