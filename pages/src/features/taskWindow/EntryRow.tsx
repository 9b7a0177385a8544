import { useState } from 'react';
import DatePicker from 'react-datepicker';
import { Dropdown, DropdownItem } from '../../shared/ui/Dropdown';
import { EntryNote, EntryNoteEditor } from '../../shared/ui/EntryNoteBox';
import type { TimeEntry } from '../../shared/bridge/records';
import { londonText } from '../report/report';
import { dayOfPickerDate, pickerDate, type CalendarDay } from '../../shared/time/calendarDay';
import { entryDay, type TimeField } from '../../shared/time/entryEdits';
import { entryDurationText } from '../../shared/time/entryDuration';
import { formatUnconverted } from '../../shared/time/london';
import { TimeButton } from './TimeButton';

export interface EntryRowProps {
  entry: TimeEntry;
  /** Rows from the fifth on open their menu upward, so it stays inside the window. */
  menuUpward: boolean;
  /** A quiet word about a change that did not reach the database. */
  onTime: (entry: TimeEntry, field: TimeField, text: string) => Promise<boolean>;
  onDay: (entry: TimeEntry, day: CalendarDay) => void;
  onNote: (entry: TimeEntry, note: string) => Promise<boolean>;
  onDelete: (entry: TimeEntry) => void;
}

function dayText(day: CalendarDay | null): string {
  return day ? formatUnconverted(Date.UTC(day.year, day.month - 1, day.day), 'PP') : '?';
}

/** One time entry: its day, start and end on London's clock, its duration, menu and note. */
export function EntryRow({ entry, menuUpward, onTime, onDay, onNote, onDelete }: EntryRowProps) {
  const [picking, setPicking] = useState(false);
  const [noteOpen, setNoteOpen] = useState(false);
  const [noteText, setNoteText] = useState(entry.note ?? '');
  const day = entryDay(entry);

  const openNote = () => {
    if (noteOpen) {
      setNoteOpen(false);
      return;
    }
    setNoteText(entry.note ?? '');
    setNoteOpen(true);
  };

  const saveNote = async () => {
    if (await onNote(entry, noteText)) setNoteOpen(false);
  };

  return (
    <li aria-label={`Entry ${dayText(day)}, ${londonText(entry.created_at, 'p')} - ${londonText(entry.ended_at, 'p')}`}>
      <div className="flex items-center justify-between gap-2 rounded-lg bg-white px-3 py-2 text-sm shadow-sm dark:bg-neutral-700">
        <div className="flex min-w-0 flex-wrap items-center gap-x-1 gap-y-1">
          {picking && day ? (
            <DatePicker
              selected={pickerDate(day)}
              startOpen
              popperPlacement="bottom-start"
              autoFocus
              dateFormat="PP"
              onChange={(date: Date | null) => {
                if (!date) return;
                setPicking(false);
                onDay(entry, dayOfPickerDate(date));
              }}
              // A press outside or Escape closes the calendar and puts the button back unchanged.
              onCalendarClose={() => setPicking(false)}
              className="!w-32"
            />
          ) : (
            <button
              type="button"
              aria-label={`Day ${dayText(day)}`}
              onClick={() => setPicking(true)}
              className="rounded px-1 hover:bg-neutral-200 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:hover:bg-neutral-600"
            >
              {dayText(day)}
            </button>
          )}
          <span aria-hidden="true">·</span>
          <TimeButton shown={londonText(entry.created_at, 'p')} label="Start" onSave={(text) => onTime(entry, 'created_at', text)} />
          <span aria-hidden="true">-</span>
          <TimeButton shown={londonText(entry.ended_at, 'p')} label="End" onSave={(text) => onTime(entry, 'ended_at', text)} />
        </div>
        <div className="flex shrink-0 items-center gap-2">
          <span className="font-semibold tabular-nums">{entryDurationText(entry)}</span>
          <Dropdown direction={menuUpward ? 'up' : 'down'} className="dark:bg-neutral-600" buttonLabel="Entry actions">
            <DropdownItem
              onSelect={openNote}
              className={({ highlighted }) => (highlighted ? 'bg-neutral-100 dark:bg-neutral-500' : '')}
            >
              Edit Note
            </DropdownItem>
            <DropdownItem
              onSelect={() => onDelete(entry)}
              className={({ highlighted }) =>
                `text-red-600 dark:text-red-300 ${highlighted ? 'bg-neutral-100 dark:bg-neutral-500' : ''}`
              }
            >
              Delete entry
            </DropdownItem>
          </Dropdown>
        </div>
      </div>
      <div className="ml-3 mr-1">
        {noteOpen ? (
          <EntryNoteEditor
            value={noteText}
            onChange={setNoteText}
            onSave={saveNote}
            onCancel={() => {
              setNoteText(entry.note ?? '');
              setNoteOpen(false);
            }}
          />
        ) : (
          <EntryNote note={entry.note} />
        )}
      </div>
    </li>
  );
}
