import { useId, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';

/** The one form a typed time is read in, said where the user types it. */
export const TIME_FORMAT_PLACEHOLDER = 'hh:mm AM';
export const TIME_FORMAT_DESCRIPTION = 'Type the time as hours:minutes followed by AM or PM, for example 9:15 AM.';

export interface TimeButtonProps {
  /** The time on the button, e.g. "9:30 AM". */
  shown: string;
  /** What the time is, for screen readers: "Start" or "End". */
  label: string;
  /** Applies the typed text; resolves true when it was taken, false to keep the box open. */
  onSave: (text: string) => Promise<boolean>;
}

/** A time of day that becomes a text box with "Save" when pressed; Escape cancels it. */
export function TimeButton({ shown, label, onSave }: TimeButtonProps) {
  const [typed, setTyped] = useState<string | null>(null);
  const descriptionId = useId();
  const refocus = useRef(false);

  if (typed === null) {
    return (
      <button
        ref={(element) => {
          // Back on the button the box replaced, so the keyboard keeps its place.
          if (element && refocus.current) {
            refocus.current = false;
            element.focus();
          }
        }}
        type="button"
        aria-label={`${label} ${shown}`}
        onClick={() => setTyped(shown)}
        className="rounded px-1 tabular-nums hover:bg-neutral-200 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:hover:bg-neutral-600"
      >
        {shown}
      </button>
    );
  }

  const close = () => {
    refocus.current = true;
    setTyped(null);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (await onSave(typed)) close();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    close();
  };

  return (
    <form onSubmit={submit} className="inline-flex items-center gap-1">
      <input
        type="text"
        aria-label={label}
        aria-describedby={descriptionId}
        placeholder={TIME_FORMAT_PLACEHOLDER}
        autoFocus
        value={typed}
        onChange={(event) => setTyped(event.target.value)}
        onKeyDown={onKeyDown}
        className="w-24 rounded-md border border-neutral-300 bg-white px-1.5 py-0.5 text-sm focus:border-blue-500 focus:outline-none dark:border-neutral-600 dark:bg-neutral-600"
      />
      <button
        type="submit"
        className="rounded-md bg-blue-600 px-2 py-0.5 text-xs font-semibold text-white hover:bg-blue-500 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-400 focus-visible:ring-offset-1"
      >
        Save
      </button>
      <span id={descriptionId} className="sr-only">
        {TIME_FORMAT_DESCRIPTION}
      </span>
    </form>
  );
}
