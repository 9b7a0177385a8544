// Texts for lengths of time: the running time of the active task and the length of a gap in
// the day strip. Both read stored UTC readings, so neither depends on any zone.
import { parseStored } from './stored';

const SECOND = 1000;
const MINUTE = 60 * SECOND;

/** "2h 5m" from a number of whole minutes. */
function hoursAndMinutes(minutes: number): string {
  return `${Math.floor(minutes / 60)}h ${minutes % 60}m`;
}

/**
 * The running time from a stored start to `now` (an instant; its fraction of a second is
 * dropped, as the bar's clock is a stored reading). The distance has no sign. Under half a
 * minute it is counted in seconds ("29s"); up to 60 minutes in minutes ("1m" to "60m"); above
 * that in hours and minutes ("1h 1m", "25h 0m"). Minutes and seconds round half up. No start,
 * or one that cannot be read, gives no text.
 */
export function elapsedText(start: string | null | undefined, now: number): string {
  const from = parseStored(start);
  if (!Number.isFinite(from)) return '';
  const distance = Math.abs(Math.floor(now / SECOND) * SECOND - from);
  const minutes = Math.round(distance / MINUTE);
  if (minutes === 0) return `${Math.round(distance / SECOND)}s`;
  if (minutes > 60) return hoursAndMinutes(minutes);
  return `${minutes}m`;
}

/** A length in whole minutes: "45m" below an hour, "1h 0m" and "2h 5m" from an hour on. */
export function minutesText(minutes: number): string {
  return minutes >= 60 ? hoursAndMinutes(minutes) : `${minutes}m`;
}
