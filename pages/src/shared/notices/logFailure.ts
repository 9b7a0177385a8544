// Reads the page can do without are written to the console only; every write's failure goes
// to the notice area instead.

/** Logs a failed read that the page can do without (the console only). */
export function logFailure(what: string): (error: unknown) => void {
  return (error) => console.error(`${what} failed:`, error);
}
