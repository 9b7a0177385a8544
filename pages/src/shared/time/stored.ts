// Stored date-times are UTC readings written "yyyy-MM-dd HH:mm:ss" with no zone (as SQLite's
// CURRENT_TIMESTAMP writes them). Pages read them as instants and write them back in the
// same form; every duration is the difference of two such readings.

const STORED = /^(\d{4})-(\d{2})-(\d{2})[ T](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?$/;

/**
 * The instant (milliseconds since the epoch) of a stored reading. A "T" in place of the blank
 * and a fraction of the second are accepted; anything else is NaN, so a bad value never turns
 * into a plausible time.
 */
export function parseStored(value: string | null | undefined): number {
  if (!value) return NaN;
  const m = STORED.exec(value.trim());
  if (!m) return NaN;
  const fraction = m[7] ? Number(`0.${m[7]}`) * 1000 : 0;
  return (
    Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]), Number(m[4]), Number(m[5]), Number(m[6])) +
    Math.floor(fraction)
  );
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** The stored form of an instant; fractions of a second are dropped. */
export function formatStored(instant: number): string {
  const d = new Date(Math.floor(instant / 1000) * 1000);
  return (
    `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ` +
    `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`
  );
}

/** The current instant in stored form. */
export function nowStored(now: number = Date.now()): string {
  return formatStored(now);
}
