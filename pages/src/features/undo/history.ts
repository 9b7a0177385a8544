// Undo and Redo of one window: the changes the user made here (changes.ts), taken back and
// done again through the same commands, one at a time. A change leaves its list only once every
// write of it was stored; a refused one stays and is said in the notice area. After each undo
// or redo every window reads again ("database:changed"), so the main, task and report windows
// show the same rows.
import { create } from 'zustand';
import { setEditMenu } from '../../shared/bridge/bridge';
import { emit, invoke } from '../../shared/bridge/contract';
import { reasonText } from '../../shared/notices/failureText';
import {
  afterRedo,
  afterUndo,
  EMPTY_HISTORY,
  nextRedo,
  nextUndo,
  recorded,
  redoTitle,
  undoTitle,
  type Change,
  type History,
  type Step,
} from './changes';
import { EDITED_TASK_FIELDS } from '../taskList/rollback';
import { sendTaskEdit, type TaskEdit } from '../taskList/taskEdits';
import { showAlert, showStatus, useNotices } from '../../shared/notices/notices';

export const useHistory = create<History>()(() => EMPTY_HISTORY);

/** The Edit menu names what comes next; the window's shell greys what there is not. */
function tellMenu(history: History): void {
  setEditMenu(undoTitle(history), redoTitle(history));
}

/** Adds a stored change to the window's history (nothing for null: no change was made). */
export function recordChange(change: Change | null): void {
  if (!change) return;
  useHistory.setState(recorded(useHistory.getState(), change));
  tellMenu(useHistory.getState());
}

/** One write of an undo or redo; rejects with the core's text. */
async function apply(step: Step): Promise<void> {
  switch (step.kind) {
    case 'task':
      // Each field back on its own, only while it still holds what the change stored.
      for (const field of EDITED_TASK_FIELDS) {
        const value = step.fields[field];
        if (value === undefined) continue;
        await sendTaskEdit(step.id, { field, value } as TaskEdit, step.expected[field]);
      }
      return;
    case 'places':
      await invoke('update_task_places', { places: step.places });
      return;
    case 'restoreTasks':
      await invoke('restore_tasks', { tasks: step.bundle.tasks, timeEntries: step.bundle.time_entries });
      return;
    case 'deleteTask':
      await invoke('js_delete_task', { task: step.task });
      return;
    case 'tracking':
      await invoke('set_tracking', { from: step.from, to: step.to, removeTimeEntries: step.remove, addTimeEntries: step.add });
      return;
    case 'timerNote':
      // Refused by the core when the timer is no longer the one the note was written for.
      await invoke('set_tracking_note', { ...step.expected, oldNote: step.oldNote, note: step.note });
      return;
    case 'timerStart':
      await invoke('move_tracking_start', { ...step.expected, newStart: step.newStart });
      return;
    case 'entry':
      await invoke('edit_time_entry', { expected: step.expected, timeEntry: step.entry });
      return;
    case 'restoreEntries':
      await invoke('restore_tasks', { tasks: [], timeEntries: step.entries });
      return;
    case 'deleteEntry':
      await invoke('delete_time_entry', { timeEntryId: step.entry.id });
      return;
  }
}

let queue: Promise<void> = Promise.resolve();
// The last "Undone: ..." said: the next one takes its place rather than piling up.
let lastSaid: number | null = null;

type Direction = 'undo' | 'redo';

async function run(direction: Direction): Promise<void> {
  const history = useHistory.getState();
  const change = direction === 'undo' ? nextUndo(history) : nextRedo(history);
  if (!change) return;
  const steps = direction === 'undo' ? change.undo : change.redo;
  let written = 0;
  try {
    for (const step of steps) {
      await apply(step);
      written += 1;
    }
  } catch (error) {
    console.error(`${direction} of ${change.label} failed:`, error);
    showAlert(`${direction === 'undo' ? 'Not undone' : 'Not redone'}: ${change.label}: ${reasonText(error)}`);
    // A write of several that was stored changed the rows: every window reads them again.
    if (written > 0) tellWindows();
    return;
  }
  const now = useHistory.getState();
  useHistory.setState(direction === 'undo' ? afterUndo(now, change) : afterRedo(now, change));
  tellMenu(useHistory.getState());
  if (lastSaid !== null) useNotices.getState().dismiss(lastSaid);
  lastSaid = showStatus(`${direction === 'undo' ? 'Undone' : 'Redone'}: ${change.label}`);
  tellWindows();
}

/** Every window, this one included, reads what is stored again. */
function tellWindows(): void {
  emit('database:changed', null).catch((error: unknown) => console.error('could not tell the windows of an undo:', error));
}

function enqueue(direction: Direction): Promise<void> {
  const next = queue.then(() => run(direction));
  queue = next.catch(() => undefined);
  return next;
}

/** Takes back the window's latest change; resolves once it is undone or refused. */
export const undo = (): Promise<void> => enqueue('undo');
/**
 * Takes back this change (a notice's "Undo"), when it is still the latest: changes made after it
 * are taken back first, with Undo.
 */
export function undoChange(change: Change): Promise<void> {
  const next = queue.then(() => {
    if (nextUndo(useHistory.getState()) === change) return run('undo');
    if (!useHistory.getState().done.includes(change)) return;
    showAlert(`Not undone: ${change.label}: later changes must be undone first (Undo, Ctrl+Z)`);
  });
  queue = next.catch(() => undefined);
  return next;
}

/** Does the latest undone change again. */
export const redo = (): Promise<void> => enqueue('redo');

/** For tests: a page starts with no history. */
export function resetHistory(): void {
  useHistory.setState(EMPTY_HISTORY, true);
  queue = Promise.resolve();
  lastSaid = null;
}
