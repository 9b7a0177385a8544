// Keeps a closed piece of the page on screen for the moment its leave animation lasts, then
// removes it, after a timer rather than after frames drawn or an animation's end event: the
// piece is gone on time even when the engine draws no frame (a hidden window, reduced motion)
// or when it is shown and closed again before its enter animation ended.
import { useEffect, useState } from 'react';

/** Whether the piece is still drawn while it leaves: true for `ms` after `open` turns false. */
export function useLeaving(open: boolean, ms: number): boolean {
  const [wasOpen, setWasOpen] = useState(open);
  const [leaving, setLeaving] = useState(false);
  if (wasOpen !== open) {
    setWasOpen(open);
    setLeaving(!open);
  }
  useEffect(() => {
    if (!leaving) return;
    const timer = setTimeout(() => setLeaving(false), ms);
    return () => clearTimeout(timer);
  }, [leaving, ms]);
  return leaving;
}

/** Marks a leaving piece inert: no clicks, no focus, out of the accessibility tree. */
export const INERT = { inert: '', 'aria-hidden': true } as Record<string, unknown>;
