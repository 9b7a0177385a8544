import { useEffect, useState } from 'react';
import { startMinuteClock } from '../../shared/time/minuteClock';

/**
 * The current instant when first drawn, then the start of each minute as it turns (and so of
 * every new date). Components that only need the minute redraw once a minute, not every second.
 */
export function useMinuteNow(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => startMinuteClock(setNow), []);
  return now;
}
