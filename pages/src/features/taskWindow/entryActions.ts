// The task window's writes: each correction of the task's entries is stored here, takes its
// place in the window's undo list once stored, and is told to the other windows. The page draws
// the answer: the stored record, or the notice that says why nothing was stored.
import { emit, invoke } from '../../shared/bridge/contract';
import type { TimeEntry } from '../../shared/bridge/records';
import { reasonText } from '../../shared/notices/failureText';
import { entryAdded, entryDeleted, entryEdited } from '../undo/changes';
import { recordChange } from '../undo/history';
import type { NewEntry } from './AddEntryForm';

export const NOT_SAVED = 'Not saved: the stored value is shown again.';
export const NOTE_NOT_SAVED = 'The note was not saved.';
export const NOT_DELETED = 'Not deleted: the entry is still stored.';
export const NOT_ADDED = 'The entry was not added.';

/** What a write came to: the record as stored, or the notice of its refusal. */
export type EntryWrite<T> = { stored: T } | { refused: string };

const describe = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** The other windows read again; one that does not hear of it is not worth a notice. */
function tellOthers(told: Promise<void>): void {
  told.catch((error: unknown) => console.error('could not tell the other windows:', describe(error)));
}

/**
 * Stores an edited record, writing only what changed over the values this window showed
 * (`before`, the record as last stored; absent, the edit is its own expectation and is not
 * undoable). The call goes out at once, before the first answer.
 */
export async function saveEntryEdit(before: TimeEntry | undefined, edited: TimeEntry, sprintId: number): Promise<EntryWrite<TimeEntry>> {
  let saved: TimeEntry;
  try {
    saved = await invoke('edit_time_entry', { expected: before ?? edited, timeEntry: edited });
  } catch (error) {
    console.error(`could not save entry ${edited.id}:`, describe(error));
    return { refused: `${NOT_SAVED} ${reasonText(error)}` };
  }
  if (before) recordChange(entryEdited(before, saved));
  tellOthers(emit('time-entries:update', { te: edited, sprintId }));
  return { stored: saved };
}

/** Stores a new note over the entry as last stored (`before`). */
export async function saveEntryNote(before: TimeEntry, entry: TimeEntry, note: string, sprintId: number): Promise<EntryWrite<TimeEntry>> {
  let edited: TimeEntry;
  try {
    edited = await invoke('edit_time_entry', { expected: before, timeEntry: { ...before, note } });
  } catch (error) {
    console.error(`could not save the note of entry ${entry.id}:`, describe(error));
    return { refused: `${NOTE_NOT_SAVED} ${reasonText(error)}` };
  }
  recordChange(entryEdited(before, edited));
  tellOthers(emit('time-entries:update', { entry, sprintId }));
  return { stored: edited };
}

/** Stores a forgotten entry of the task, once the questions about it were answered. */
export async function addEntry(taskId: number, added: NewEntry, sprintId: number): Promise<EntryWrite<TimeEntry>> {
  let saved: TimeEntry;
  try {
    saved = await invoke('add_time_entry', { taskId, createdAt: added.created_at, endedAt: added.ended_at, note: added.note });
  } catch (error) {
    console.error('could not add the entry:', describe(error));
    return { refused: `${NOT_ADDED} ${reasonText(error)}` };
  }
  recordChange(entryAdded(saved));
  tellOthers(emit('time-entries:update', { te: saved, sprintId }));
  return { stored: saved };
}

/**
 * Deletes an entry. `lastStored` gives its record as last stored when the delete is answered
 * (an edit answered meanwhile counts), which is what an undo puts back.
 */
export async function deleteEntry(entry: TimeEntry, lastStored: () => TimeEntry | undefined, sprintId: number): Promise<EntryWrite<null>> {
  try {
    await invoke('delete_time_entry', { timeEntryId: entry.id });
  } catch (error) {
    console.error(`could not delete entry ${entry.id}:`, describe(error));
    return { refused: NOT_DELETED };
  }
  recordChange(entryDeleted(lastStored() ?? entry));
  tellOthers(emit('time-entries:remove', { timeEntry: entry.id, sprintId }));
  return { stored: null };
}
