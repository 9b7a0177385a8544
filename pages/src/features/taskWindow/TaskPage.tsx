import { useOutsideChanges } from '../../shared/bridge/useOutsideChanges';
import { useCallback, useEffect, useRef, useState } from 'react';
import 'react-datepicker/dist/react-datepicker.css';
import { alert, confirm, setWindowTitle } from '../../shared/bridge/bridge';
import { invoke, listen } from '../../shared/bridge/contract';
import type { Task, TimeEntry } from '../../shared/bridge/records';
import type { CalendarDay } from '../../shared/time/calendarDay';
import { movedToDay, withTimeOfDay, type TimeField } from '../../shared/time/entryEdits';
import { nextDayQuestion, overlapQuestion, overlappingEntries } from '../../shared/time/entryOverlap';
import { parseTimeOfDay } from '../../shared/time/timeOfDayParser';
import { reasonText } from '../../shared/notices/failureText';
import { showAlert, useNotices } from '../../shared/notices/notices';
import { useUndoKeys } from '../undo/useUndoKeys';
import { AddEntryForm, type NewEntry } from './AddEntryForm';
import { addEntry, deleteEntry, saveEntryEdit, saveEntryNote } from './entryActions';
import { EntryRow } from './EntryRow';

export const TASK_NOT_LOADED = 'Could not load the task';
export const NO_ENTRIES = 'No time entries yet. Time tracked on this task is listed here.';
export const TASK_DELETED = 'This task was deleted, and its time entries with it.';

/** The task id in the page address ("/task?id=12"), or null without a decimal one. */
export function taskIdOf(search: string): number | null {
  const id = new URLSearchParams(search).get('id');
  return id !== null && /^\d+$/.test(id) ? Number(id) : null;
}

const describe = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** A question whose failure to show counts as No: nothing doubtful is stored unasked. */
async function asked(question: string, options: Parameters<typeof confirm>[1]): Promise<boolean> {
  try {
    return await confirm(question, options);
  } catch (error) {
    console.error('could not ask:', describe(error));
    return false;
  }
}

/** The task window ("/task?id=<task id>"): the task's time entries, for correcting them. */
export function TaskPage() {
  const [taskId] = useState(() => taskIdOf(window.location.search));
  const [task, setTask] = useState<Task | null>(null);
  const [entries, setEntries] = useState<TimeEntry[]>([]);
  // The notice said for each entry, so that a later success of the same entry takes it away.
  const notices = useRef(new Map<number, number>());
  const [loaded, setLoaded] = useState(false);
  const [deleted, setDeleted] = useState(false);
  // The last record of each entry the database is known to hold: shown again when a save fails.
  const stored = useRef(new Map<number, TimeEntry>());
  // The entries of the task's other tasks in its sprint: a correction must not cover their time.
  const neighbours = useRef<TimeEntry[]>([]);
  const shown = useRef<TimeEntry[]>([]);
  shown.current = entries;
  // Each change made outside the window (the terminal, an import) reads again.
  const outsideChanges = useOutsideChanges();
  // Ctrl+Z and the Edit menu take back this window's entry edits and deletes.
  useUndoKeys();

  useEffect(() => {
    if (taskId === null) return;
    let live = true;
    void (async () => {
      try {
        const loaded = await invoke('get_task', { taskId });
        if (!live) return;
        setTask(loaded);
        // A task that is stored again (its delete undone) is shown again.
        setDeleted(false);
        const list = await invoke('get_time_entries_for_task', { selectedTaskId: taskId });
        if (!live) return;
        stored.current = new Map(list.map((entry) => [entry.id, entry]));
        setEntries(list);
        setLoaded(true);
        const sprintEntries = await invoke('get_time_entries_for_sprint', { selectedSprintId: loaded.sprint_id });
        if (!live) return;
        neighbours.current = sprintEntries.filter((entry) => entry.task_id !== taskId);
      } catch (error) {
        console.error(`could not load task ${taskId}:`, describe(error));
        if (live) showAlert(`${TASK_NOT_LOADED}: ${reasonText(error)}`);
      }
    })();
    return () => {
      live = false;
    };
  }, [taskId, outsideChanges]);

  // The task's name and existence follow the main window, where it is renamed and deleted.
  useEffect(() => {
    if (taskId === null) return;
    let live = true;
    const unlistens: Array<() => void> = [];
    const keep = (unlisten: () => void) => (live ? unlistens.push(unlisten) : unlisten());
    const failed = (error: unknown) => console.error('could not follow the task:', describe(error));
    listen('task:update', (payload) => {
      if (payload?.task?.id === taskId) setTask(payload.task);
    }).then(keep, failed);
    listen('task:remove', (payload) => {
      if (!payload?.taskIds?.includes(taskId)) return;
      setDeleted(true);
      setEntries([]);
    }).then(keep, failed);
    return () => {
      live = false;
      unlistens.forEach((unlisten) => unlisten());
    };
  }, [taskId]);

  // The window's title follows the task's name, renamed in the main window or by an undo.
  const title = task?.text;
  useEffect(() => {
    if (title !== undefined) setWindowTitle(title);
  }, [title]);

  // Failures go to the page's notice area, one notice per entry at most.
  const say = useCallback((id: number, notice: string | null) => {
    const shown = notices.current.get(id);
    if (shown !== undefined) useNotices.getState().dismiss(shown);
    notices.current.delete(id);
    if (notice !== null) notices.current.set(id, showAlert(notice));
  }, []);

  /** Shows an edited record at once and stores it; the other windows hear of it once stored. */
  const saveEdit = useCallback(
    (edited: TimeEntry) => {
      if (!task) return;
      const sprintId = task.sprint_id;
      const before = stored.current.get(edited.id);
      setEntries((list) => list.map((entry) => (entry.id === edited.id ? edited : entry)));
      void saveEntryEdit(before, edited, sprintId).then((write) => {
        if ('refused' in write) {
          const kept = stored.current.get(edited.id);
          // A later edit of the same entry, still on its way, is left to its own answer.
          setEntries((list) => list.map((entry) => (entry === edited && kept ? kept : entry)));
          say(edited.id, write.refused);
          return;
        }
        stored.current.set(edited.id, write.stored);
        // A field changed elsewhere meanwhile (a note, while this moved the start) shows too.
        setEntries((list) => list.map((entry) => (entry === edited ? write.stored : entry)));
        say(edited.id, null);
      });
    },
    [task, say],
  );

  /** Asks before storing time that another entry already counts; true to go ahead. */
  const overlapAllowed = useCallback(async (edited: TimeEntry) => {
    const overlaps = overlappingEntries(edited, [...shown.current, ...neighbours.current]);
    if (overlaps.length === 0) return true;
    return asked(overlapQuestion(overlaps), { title: 'Overlapping time', okLabel: 'Save anyway', cancelLabel: 'Change it' });
  }, []);

  const onTime = useCallback(
    async (entry: TimeEntry, field: TimeField, text: string) => {
      const time = parseTimeOfDay(text);
      const edited = time && withTimeOfDay(entry, field, time);
      if (!edited) {
        await alert('Could not parse time').catch((error: unknown) => console.error('could not show the alert:', describe(error)));
        return false;
      }
      const nextDay = nextDayQuestion(entry, edited);
      if (nextDay && !(await asked(nextDay, { title: 'Ends the next day?', okLabel: 'Ends the next day', cancelLabel: 'Change it' }))) {
        return false;
      }
      if (!(await overlapAllowed(edited))) return false;
      saveEdit(edited);
      return true;
    },
    [saveEdit, overlapAllowed],
  );

  const onDay = useCallback(
    async (entry: TimeEntry, day: CalendarDay) => {
      const moved = movedToDay(entry, day);
      if (moved && (await overlapAllowed(moved))) saveEdit(moved);
    },
    [saveEdit, overlapAllowed],
  );

  const onNote = useCallback(
    async (entry: TimeEntry, note: string) => {
      if (!task) return false;
      const before = stored.current.get(entry.id) ?? entry;
      const write = await saveEntryNote(before, entry, note, task.sprint_id);
      if ('refused' in write) {
        say(entry.id, write.refused);
        return false;
      }
      const edited = write.stored;
      stored.current.set(edited.id, edited);
      say(entry.id, null);
      setEntries((list) => list.map((shown) => (shown.id === edited.id ? { ...shown, note } : shown)));
      return true;
    },
    [task, say],
  );

  /** A forgotten entry: asked about as a correction is, then stored and listed by its start. */
  const onAdd = useCallback(
    async (added: NewEntry) => {
      if (!task || taskId === null) return false;
      const candidate: TimeEntry = { id: -1, task_id: taskId, updated_at: added.created_at, ...added };
      const nextDay = nextDayQuestion({ ...candidate, ended_at: '' }, candidate);
      if (nextDay && !(await asked(nextDay, { title: 'Ends the next day?', okLabel: 'Ends the next day', cancelLabel: 'Change it' }))) {
        return false;
      }
      if (!(await overlapAllowed(candidate))) return false;
      const write = await addEntry(taskId, added, task.sprint_id);
      if ('refused' in write) {
        say(-1, write.refused);
        return false;
      }
      const saved = write.stored;
      say(-1, null);
      stored.current.set(saved.id, saved);
      setEntries((list) => {
        const at = list.findIndex((entry) => entry.created_at > saved.created_at);
        return at < 0 ? [...list, saved] : [...list.slice(0, at), saved, ...list.slice(at)];
      });
      return true;
    },
    [task, taskId, say, overlapAllowed],
  );

  const onDelete = useCallback(
    (entry: TimeEntry) => {
      if (!task) return;
      const sprintId = task.sprint_id;
      let position = 0;
      setEntries((list) => {
        position = list.findIndex((shown) => shown.id === entry.id);
        return list.filter((shown) => shown.id !== entry.id);
      });
      void deleteEntry(entry, () => stored.current.get(entry.id), sprintId).then((write) => {
        if ('stored' in write) {
          stored.current.delete(entry.id);
          return;
        }
        // The row comes back where it was: the entry is still in the database.
        setEntries((list) => {
          if (list.some((shown) => shown.id === entry.id)) return list;
          const at = Math.min(Math.max(position, 0), list.length);
          return [...list.slice(0, at), entry, ...list.slice(at)];
        });
        say(entry.id, write.refused);
      });
    },
    [task, say],
  );

  return (
    <div className="flex h-screen flex-col text-neutral-900 dark:text-neutral-100">
      <header
        data-drag-region
        className="min-h-[2.75rem] select-none border-b border-neutral-300 bg-neutral-100 px-4 py-2.5 text-center dark:border-neutral-700 dark:bg-neutral-900"
      >
        <h1 dir="auto" title={task?.text || undefined} className="truncate font-semibold">
          {task?.text ?? ''}
        </h1>
      </header>
      <main className="min-h-0 flex-1 overflow-y-auto p-4">
        <section aria-labelledby="entries-heading">
          <h2
            id="entries-heading"
            className="mb-2 text-xs font-semibold uppercase tracking-wider text-neutral-500 dark:text-neutral-400"
          >
            Time Entries
          </h2>
          {!deleted && loaded && <AddEntryForm onAdd={onAdd} />}
          {deleted && (
            <p role="status" className="rounded-lg bg-white px-3 py-2 text-sm shadow-sm dark:bg-neutral-700">
              {TASK_DELETED}
            </p>
          )}
          {!deleted && loaded && entries.length === 0 && (
            <p role="status" className="px-1 text-sm text-neutral-500 dark:text-neutral-400">
              {NO_ENTRIES}
            </p>
          )}
          <ul className="space-y-2">
            {entries.map((entry, index) => (
              <EntryRow
                key={entry.id}
                entry={entry}
                menuUpward={index >= 4}
                onTime={onTime}
                onDay={onDay}
                onNote={onNote}
                onDelete={onDelete}
              />
            ))}
          </ul>
        </section>
      </main>
    </div>
  );
}
