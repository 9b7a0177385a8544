import { useId, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import type { TimeEntry } from '../../shared/bridge/records';
import { londonDayOf, type CalendarDay } from '../../shared/time/calendarDay';
import { addedEntryTimes } from '../../shared/time/entryEdits';
import { parseTimeOfDay } from '../../shared/time/timeOfDayParser';
import { TIME_FORMAT_DESCRIPTION, TIME_FORMAT_PLACEHOLDER } from './TimeButton';

/** What the form hands over: the stored times and the note (null when none was typed). */
export type NewEntry = Pick<TimeEntry, 'created_at' | 'ended_at' | 'note'>;

export const START_NOT_READ = 'The entry was not added: the start is not a time. Type it as 9:15 AM.';
export const END_NOT_READ = 'The entry was not added: the end is not a time. Type it as 9:15 AM.';
export const DAY_NOT_READ = 'The entry was not added: pick the day it was worked.';

export interface AddEntryFormProps {
  /** Stores the entry (asking first where needed); resolves true when it was added. */
  onAdd: (entry: NewEntry) => Promise<boolean>;
  /** Today, for the day the form starts on; the current instant by default. */
  now?: number;
}

const pad = (n: number) => String(n).padStart(2, '0');
const dayValue = (day: CalendarDay) => `${String(day.year).padStart(4, '0')}-${pad(day.month)}-${pad(day.day)}`;

function readDay(value: string): CalendarDay | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value);
  if (!match) return null;
  const [year, month, day] = match.slice(1).map(Number);
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCMonth() === month - 1 && date.getUTCDate() === day ? { year, month, day } : null;
}

const fieldClass =
  'rounded-md border border-neutral-300 bg-white px-1.5 py-1 text-sm focus:border-blue-500 focus:outline-none dark:border-neutral-600 dark:bg-neutral-600';
const labelClass = 'flex flex-col gap-0.5 text-xs font-medium text-neutral-600 dark:text-neutral-300';

/**
 * "Add entry": time worked but not tracked, added by hand with its day, start, end and note on
 * London's clock. Closed it is one button; Escape closes the open form without adding anything
 * and gives the focus back to that button.
 */
export function AddEntryForm({ onAdd, now }: AddEntryFormProps) {
  const [open, setOpen] = useState(false);
  const [day, setDay] = useState('');
  const [start, setStart] = useState('');
  const [end, setEnd] = useState('');
  const [note, setNote] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const opener = useRef<HTMLButtonElement>(null);
  const descriptionId = useId();
  const problemId = useId();

  const show = () => {
    setDay(dayValue(londonDayOf(now ?? Date.now())));
    setStart('');
    setEnd('');
    setNote('');
    setProblem(null);
    setOpen(true);
  };

  const close = () => {
    setOpen(false);
    // Back on the button, so the keyboard keeps its place.
    requestAnimationFrame(() => opener.current?.focus());
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const picked = readDay(day);
    const from = parseTimeOfDay(start);
    const until = parseTimeOfDay(end);
    const refusal = !picked ? DAY_NOT_READ : !from ? START_NOT_READ : !until ? END_NOT_READ : null;
    if (refusal || !picked || !from || !until) {
      setProblem(refusal);
      return;
    }
    setProblem(null);
    setBusy(true);
    try {
      const added = await onAdd({ ...addedEntryTimes(picked, from, until), note: note.trim() === '' ? null : note });
      if (added) close();
    } finally {
      setBusy(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLFormElement>) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    close();
  };

  if (!open) {
    return (
      <button
        ref={opener}
        type="button"
        onClick={show}
        className="mb-2 rounded-md border border-neutral-300 px-2 py-1 text-sm font-medium text-neutral-700 shadow-sm hover:bg-neutral-200 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:border-neutral-600 dark:text-neutral-200 dark:hover:bg-neutral-700"
      >
        Add entry
      </button>
    );
  }

  return (
    <form
      aria-label="Add a forgotten entry"
      onSubmit={submit}
      onKeyDown={onKeyDown}
      className="mb-3 space-y-2 rounded-lg bg-white p-3 text-sm shadow-sm dark:bg-neutral-700"
    >
      <div className="flex flex-wrap items-end gap-2">
        <label className={labelClass}>
          Day
          <input type="date" required value={day} onChange={(e) => setDay(e.target.value)} className={fieldClass} />
        </label>
        <label className={labelClass}>
          Start
          <input
            type="text"
            autoFocus
            placeholder={TIME_FORMAT_PLACEHOLDER}
            aria-describedby={descriptionId}
            aria-invalid={problem === START_NOT_READ || undefined}
            value={start}
            onChange={(e) => setStart(e.target.value)}
            className={`w-24 ${fieldClass}`}
          />
        </label>
        <label className={labelClass}>
          End
          <input
            type="text"
            placeholder={TIME_FORMAT_PLACEHOLDER}
            aria-describedby={descriptionId}
            aria-invalid={problem === END_NOT_READ || undefined}
            value={end}
            onChange={(e) => setEnd(e.target.value)}
            className={`w-24 ${fieldClass}`}
          />
        </label>
      </div>
      <label className={labelClass}>
        Note
        <input type="text" placeholder="Note..." value={note} onChange={(e) => setNote(e.target.value)} className={fieldClass} />
      </label>
      <p id={descriptionId} className="text-xs text-neutral-500 dark:text-neutral-400">
        London time. {TIME_FORMAT_DESCRIPTION}
      </p>
      {problem && (
        <p id={problemId} role="alert" className="text-xs font-medium text-rose-700 dark:text-rose-300">
          {problem}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <button
          type="button"
          onClick={close}
          className="rounded-md px-2 py-1 text-xs font-semibold text-neutral-700 hover:bg-neutral-200 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:text-neutral-200 dark:hover:bg-neutral-600"
        >
          Cancel
        </button>
        <button
          type="submit"
          disabled={busy}
          className="rounded-md bg-blue-600 px-2 py-1 text-xs font-semibold text-white hover:bg-blue-500 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-400 focus-visible:ring-offset-1 disabled:opacity-60"
        >
          Add
        </button>
      </div>
    </form>
  );
}
