import type { KeyboardEvent } from 'react';

/**
 * The keys of every inline editor (a task's name or estimate, a note): Enter saves, Escape
 * cancels. Enter goes no further, or the button the focus returns to would take it and open the
 * editor again; Escape goes no further, or a notice or the window would take it too.
 */
export function editorKeys<E extends HTMLElement>(save: (event: KeyboardEvent<E>) => void, cancel: () => void) {
  return (event: KeyboardEvent<E>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      save(event);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      cancel();
    }
  };
}
