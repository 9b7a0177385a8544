import { useEffect, useState } from 'react';
import { listen } from './contract';

/**
 * Counts "database:changed" events (the terminal, an import, a second instance changed the
 * database): a window puts the count among the dependencies of its reads, so each change reads
 * again.
 */
export function useOutsideChanges(): number {
  const [changes, setChanges] = useState(0);
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let live = true;
    listen('database:changed', () => setChanges((n) => n + 1)).then(
      (made) => (live ? (unlisten = made) : made()),
      (error: unknown) => console.error('could not subscribe to "database:changed":', error),
    );
    return () => {
      live = false;
      unlisten?.();
    };
  }, []);
  return changes;
}
