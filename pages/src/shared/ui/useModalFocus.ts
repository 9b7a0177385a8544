// A modal keeps the keyboard inside it: Tab and Shift+Tab go round its own controls, and the
// focus cannot be put on the page behind it. Once it closes, the focus goes back to where it was
// before it opened.
import { useEffect, type RefObject } from 'react';

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** The controls of `container` that Tab reaches, in order. */
export function tabbableIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((element) => !element.closest('[hidden], [inert]'));
}

/**
 * While `open`, traps the focus in `container`, starting on `first` (or its first control).
 */
export function useModalFocus(container: RefObject<HTMLElement>, open: boolean, first?: RefObject<HTMLElement>): void {
  useEffect(() => {
    if (!open) return;
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const start = () => (first?.current ?? tabbableIn(container.current ?? document.body)[0])?.focus();
    start();

    const onKeyDown = (event: KeyboardEvent) => {
      const box = container.current;
      if (event.key !== 'Tab' || !box) return;
      const controls = tabbableIn(box);
      if (controls.length === 0) {
        event.preventDefault();
        return;
      }
      const at = controls.indexOf(document.activeElement as HTMLElement);
      const next = event.shiftKey ? (at <= 0 ? controls.length - 1 : at - 1) : at === controls.length - 1 || at < 0 ? 0 : at + 1;
      event.preventDefault();
      controls[next].focus();
    };
    // A click behind the modal, or a script, must not take the keyboard out of it.
    const onFocusIn = (event: FocusEvent) => {
      const box = container.current;
      if (box && event.target instanceof Node && !box.contains(event.target)) start();
    };
    // A click on the backdrop leaves the focus on nothing (the page's body): it comes back.
    const onFocusOut = () =>
      requestAnimationFrame(() => {
        const box = container.current;
        const active = document.activeElement;
        if (box && (active === null || active === document.body)) start();
      });
    document.addEventListener('keydown', onKeyDown, true);
    document.addEventListener('focusin', onFocusIn, true);
    document.addEventListener('focusout', onFocusOut, true);
    return () => {
      document.removeEventListener('keydown', onKeyDown, true);
      document.removeEventListener('focusin', onFocusIn, true);
      document.removeEventListener('focusout', onFocusOut, true);
      if (before?.isConnected) before.focus();
    };
    // Opening and closing decide; the refs are read when needed.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);
}
