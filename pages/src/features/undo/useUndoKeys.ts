import { useEffect } from 'react';
import { setEditMenu } from '../../shared/bridge/bridge';
import { listen } from '../../shared/bridge/contract';
import { editCommandOf, takesText, type EditCommand } from './editKeys';
import { redoTitle, undoTitle } from './changes';
import { redo, undo, useHistory } from './history';

const run = (command: EditCommand) => void (command === 'undo' ? undo() : redo());

/** The Edit menu's titles: the text's own undo while a field is being typed in. */
function tellMenu(): void {
  if (takesText(document.activeElement)) setEditMenu('Undo', 'Redo');
  else setEditMenu(undoTitle(useHistory.getState()), redoTitle(useHistory.getState()));
}

/**
 * Undo and Redo of the window's changes, from the keys and from the Edit menu. A text field
 * being typed in keeps its own undo: the keys and the menu then act on its text alone.
 */
export function useUndoKeys(): void {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const command = editCommandOf(event);
      if (!command || event.defaultPrevented || takesText(document.activeElement)) return;
      event.preventDefault();
      run(command);
    };
    // The shell carried out the menu's own text undo in a field; the window's changes otherwise.
    const fromMenu = (command: EditCommand) => () => {
      if (!takesText(document.activeElement)) run(command);
    };
    const unlistens: Array<() => void> = [];
    let live = true;
    const keep = (unlisten: () => void) => (live ? unlistens.push(unlisten) : unlisten());
    const failed = (error: unknown) => console.error('could not follow the Edit menu:', error);
    listen('edit:undo', fromMenu('undo')).then(keep, failed);
    listen('edit:redo', fromMenu('redo')).then(keep, failed);
    window.addEventListener('keydown', onKeyDown);
    document.addEventListener('focusin', tellMenu);
    document.addEventListener('focusout', tellMenu);
    tellMenu();
    return () => {
      live = false;
      unlistens.forEach((unlisten) => unlisten());
      window.removeEventListener('keydown', onKeyDown);
      document.removeEventListener('focusin', tellMenu);
      document.removeEventListener('focusout', tellMenu);
    };
  }, []);
}
