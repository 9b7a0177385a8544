// Answers to requests that are neither serialised nor cancelled can arrive in any order; only
// the answer to the request made last may be shown, so an older answer arriving late never
// replaces a newer one.

export interface LatestRequest {
  /** Marks the start of a request; the returned check tells whether it is still the latest. */
  begin(): () => boolean;
}

export function latestRequest(): LatestRequest {
  let latest = 0;
  return {
    begin() {
      const mine = ++latest;
      return () => mine === latest;
    },
  };
}

/**
 * Runs `request` and hands its answer to `show` only if no later request began meanwhile.
 * Resolves true when the answer was shown, false when it was dropped; rejects with the
 * request's failure when it is still the latest.
 */
export async function showIfLatest<T>(
  gate: LatestRequest,
  request: () => Promise<T>,
  show: (answer: T) => void,
): Promise<boolean> {
  const stillLatest = gate.begin();
  let answer: T;
  try {
    answer = await request();
  } catch (error) {
    if (!stillLatest()) return false;
    throw error;
  }
  if (!stillLatest()) return false;
  show(answer);
  return true;
}
