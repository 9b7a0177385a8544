// An inline editor takes the place of the control that opened it; when it closes (saved,
// cancelled or refused) the focus would fall to the page's body with it. These hooks put it back
// on that control, unless the user has meanwhile put it somewhere else.
import { useEffect, useRef, type RefObject } from 'react';

/** Whether the focus has nowhere to be: the element that held it left the page. */
export function focusIsLost(): boolean {
  const active = document.activeElement;
  return active === null || active === document.body || !active.isConnected;
}

/**
 * While `open` names an editor (any value but null), remembers it; once it is null again, the
 * control `returnTo(thatEditor)` gives takes the focus back, after the editor's own element has
 * left the page.
 */
export function useFocusReturn<T>(open: T | null, returnTo: (closed: T) => RefObject<HTMLElement>): void {
  const last = useRef<T | null>(open);
  const target = useRef(returnTo);
  target.current = returnTo;
  useEffect(() => {
    const was = last.current;
    last.current = open;
    if (was === null || open !== null) return;
    if (focusIsLost()) target.current(was).current?.focus();
  }, [open]);
}
