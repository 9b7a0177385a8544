import { XMarkIcon } from '@heroicons/react/20/solid';
import { useRef } from 'react';
import type { Sprint } from '../../../shared/bridge/records';
import { useFocusReturn } from '../../../shared/ui/useFocusReturn';
import { editorKeys } from '../../../shared/ui/editorKeys';

export interface NoteAreaProps {
  sprint: Sprint | null;
  /** A start is on its way: the tracking sprint and its note come with the answer. */
  pending?: boolean;
  editorOpen: boolean;
  editorText: string;
  onOpen: () => void;
  onChange: (text: string) => void;
  onSave: (text: string) => void;
  onCancel: () => void;
}

/**
 * The note kept on the sprint for the active task: a button showing it, or the editor. The
 * editor takes the focus when shown and selects its text when focused; Enter saves, the cross or
 * Escape cancels, and either way the focus goes back to the note's button.
 */
export function NoteArea({ sprint, pending = false, editorOpen, editorText, onOpen, onChange, onSave, onCancel }: NoteAreaProps) {
  const noteButton = useRef<HTMLButtonElement>(null);
  useFocusReturn(editorOpen ? 'note' : null, () => noteButton);
  if (pending) {
    return (
      <div role="status" className="text-xs italic text-neutral-500 dark:text-neutral-400" data-testid="tracking-pending">
        Starting…
      </div>
    );
  }
  if (!sprint) return <div className="text-sm text-neutral-700">ERROR: NO SPRINT SET</div>;

  if (!editorOpen) {
    const note = sprint.active_task_note;
    return (
      <div className="text-sm text-neutral-700">
        <button
          ref={noteButton}
          type="button"
          onClick={onOpen}
          className="max-w-full truncate text-left text-xs italic focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:text-neutral-300"
          aria-label={note ? `Note: ${note}. Edit the note` : 'Set a note'}
        >
          {note ? note : 'Set a note...'}
        </button>
      </div>
    );
  }

  const onKeyDown = editorKeys<HTMLInputElement>((event) => onSave(event.currentTarget.value), onCancel);

  return (
    <div className="flex items-center gap-1 text-sm text-neutral-700">
      <div className="relative w-full">
        <input
          type="text"
          autoFocus
          aria-label="Note"
          placeholder="Note..."
          value={editorText}
          onChange={(event) => onChange(event.target.value)}
          onFocus={(event) => event.currentTarget.select()}
          onKeyDown={onKeyDown}
          className="w-full rounded bg-neutral-100 px-2 py-0.5 pr-6 text-xs shadow focus:outline-none focus:ring-2 focus:ring-blue-500 dark:bg-neutral-700 dark:text-neutral-100"
        />
        <span
          aria-hidden="true"
          className="pointer-events-none absolute inset-y-0 right-2 flex items-center text-xs text-neutral-400"
        >
          ⮐
        </span>
      </div>
      <button
        type="button"
        title="Cancel edit"
        aria-label="Cancel edit"
        onClick={onCancel}
        className="shrink-0 rounded text-neutral-500 hover:text-neutral-700 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:text-neutral-300 dark:hover:text-neutral-100"
      >
        <XMarkIcon aria-hidden="true" className="h-4 w-4" />
      </button>
    </div>
  );
}
