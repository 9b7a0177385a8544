// The note under a time entry: shown read-only in the task and report windows, and edited in
// the task window.
import { XMarkIcon } from '@heroicons/react/20/solid';
import { useEffect, useRef } from 'react';
import { editorKeys } from './editorKeys';

/** A saved note: nothing for an empty one. */
export function EntryNote({ note, className = '' }: { note: string | null; className?: string }) {
  if (!note) return null;
  return (
    <div
      className={`relative mt-1 border-l-2 border-neutral-300 bg-neutral-50 py-1 pl-2 pr-10 text-xs italic text-neutral-600 dark:border-neutral-500 dark:bg-neutral-800/50 dark:text-neutral-300 ${className}`}
    >
      <span className="absolute right-1 top-0.5 text-[0.625rem] not-italic uppercase tracking-wide text-neutral-400">
        Note
      </span>
      <p className="whitespace-pre-wrap break-words">{note}</p>
    </div>
  );
}

export interface EntryNoteEditorProps {
  value: string;
  onChange: (value: string) => void;
  /** Enter in the box. */
  onSave: () => void;
  onCancel: () => void;
  disabled?: boolean;
}

/** The note being edited: Enter saves, the cross or Escape puts the saved note back. */
export function EntryNoteEditor({ value, onChange, onSave, onCancel, disabled = false }: EntryNoteEditorProps) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
  }, []);
  // Escape leaves every editor without saving, like the cross.
  const onKeyDown = editorKeys<HTMLInputElement>(() => onSave(), onCancel);
  return (
    <div className="mt-1 flex items-center gap-1">
      <div className="relative flex-1">
        <input
          ref={input}
          type="text"
          aria-label="Note"
          placeholder="Note..."
          value={value}
          readOnly={disabled}
          onChange={(event) => onChange(event.target.value)}
          onFocus={(event) => event.target.select()}
          onKeyDown={onKeyDown}
          className="w-full rounded-md border border-neutral-300 bg-white py-1 pl-2 pr-7 text-sm focus:border-blue-500 focus:outline-none dark:border-neutral-600 dark:bg-neutral-600"
        />
        <span aria-hidden="true" className="pointer-events-none absolute right-2 top-1/2 -translate-y-1/2 text-xs text-neutral-400">
          ⮐
        </span>
      </div>
      <button
        type="button"
        title="Cancel edit"
        aria-label="Cancel edit"
        onClick={onCancel}
        className="rounded p-1 text-neutral-500 hover:bg-neutral-200 hover:text-neutral-700 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:text-neutral-300 dark:hover:bg-neutral-600"
      >
        <XMarkIcon className="h-4 w-4" aria-hidden="true" />
      </button>
    </div>
  );
}
