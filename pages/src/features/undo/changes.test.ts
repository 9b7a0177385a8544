import { describe, expect, it } from 'vitest';
import { editCommandOf, takesText, type KeyPress } from './editKeys';
import {
  afterRedo,
  afterUndo,
  EMPTY_HISTORY,
  entryEdited,
  entryEditLabel,
  nextRedo,
  nextUndo,
  recorded,
  redoTitle,
  sprintEdited,
  taskDeleted,
  taskEdited,
  tasksMoved,
  together,
  timerChanged,
  undoTitle,
  type Change,
  type History,
} from './changes';
import type { Sprint, Task, TimeEntry } from '../../shared/bridge/records';
import { makeEntry, makeSprint, makeTask } from '../../test/records';

const change = (label: string): Change => ({ label, undo: [], redo: [] });

const MADE = '2026-12-14 08:00:00';

const task: Task = makeTask({ id: 7, text: 'Plan', time_estimate_in_minutes: 60, created_at: MADE, updated_at: MADE });

const sprint = (tracked: number | null, start: string | null = tracked ? '2026-12-14 09:00:00' : null, note: string | null = null): Sprint =>
  makeSprint({ active_task_id: tracked, active_task_started_at: start, active_task_note: note, created_at: MADE, updated_at: MADE });

const entry = (over: Partial<TimeEntry> = {}): TimeEntry =>
  makeEntry({
    id: 30,
    task_id: 7,
    created_at: '2026-12-14 09:00:00',
    ended_at: '2026-12-14 10:00:00',
    updated_at: '2026-12-14 10:00:00',
    ...over,
  });

const labels = (h: History) => ({ done: h.done.map((c) => c.label), undone: h.undone.map((c) => c.label) });

describe('the history of a window', () => {
  it('undoes the latest first, redoes what was undone last, and a new change ends the redo side', () => {
    const [a, b, c] = [change('a'), change('b'), change('c')];
    let h = recorded(recorded(EMPTY_HISTORY, a), b);
    expect(nextUndo(h)).toBe(b);
    h = afterUndo(h, b);
    expect(labels(h)).toEqual({ done: ['a'], undone: ['b'] });
    expect(nextRedo(h)).toBe(b);
    h = afterRedo(h, b);
    expect(labels(h)).toEqual({ done: ['a', 'b'], undone: [] });
    h = afterUndo(afterUndo(h, b), a);
    expect(labels(h)).toEqual({ done: [], undone: ['b', 'a'] });
    h = recorded(h, c);
    expect(labels(h)).toEqual({ done: ['c'], undone: [] });
  });

  it('keeps only the latest changes up to its limit', () => {
    let h = EMPTY_HISTORY;
    for (const label of ['1', '2', '3', '4']) h = recorded(h, change(label), 3);
    expect(labels(h).done).toEqual(['2', '3', '4']);
  });

  it('moves nothing for a change it no longer holds', () => {
    const h = recorded(EMPTY_HISTORY, change('a'));
    expect(afterUndo(h, change('other'))).toBe(h);
    expect(afterRedo(h, change('other'))).toBe(h);
  });

  it('names the next undo and redo for the menu, or nothing', () => {
    expect([undoTitle(EMPTY_HISTORY), redoTitle(EMPTY_HISTORY)]).toEqual([null, null]);
    const a = change('Rename "Plan"');
    const h = afterUndo(recorded(EMPTY_HISTORY, a), a);
    expect([undoTitle(h), redoTitle(h)]).toEqual([null, 'Redo Rename "Plan"']);
  });
});

describe('changes built from the stored rows', () => {
  it.each<[string, Partial<Task>, string | null]>([
    ['a rename', { text: 'Plan it' }, 'Rename "Plan"'],
    ['an estimate', { time_estimate_in_minutes: 90 }, 'Estimate of "Plan"'],
    ['complete', { is_completed: true }, 'Mark "Plan" as complete'],
    ['blocked', { is_blocked: true }, 'Mark "Plan" as blocked'],
    ['nothing the row edits', { order: 4 }, null],
  ])('a task edit: %s', (_name, edit, label) => {
    const after = { ...task, ...edit };
    const made = taskEdited(task, after);
    expect(made?.label ?? null).toBe(label);
    if (!made) return;
    // Only the field changed goes back, and only while it holds what the change stored.
    const field = Object.keys(edit)[0] as keyof Task;
    expect(made.undo).toEqual([{ kind: 'task', id: 7, fields: { [field]: task[field] }, expected: { [field]: after[field] } }]);
    expect(made.redo).toEqual([{ kind: 'task', id: 7, fields: { [field]: after[field] }, expected: { [field]: task[field] } }]);
  });

  it('a move puts back the places held before, and is no change when nothing moved', () => {
    const before = [{ id: 7, parent_task_id: null, order: 0 }, { id: 8, parent_task_id: null, order: 1 }];
    const after = [{ id: 7, parent_task_id: null, order: 1 }, { id: 8, parent_task_id: null, order: 0 }];
    expect(tasksMoved('"Plan"', before, after)).toEqual({
      label: 'Move "Plan"',
      undo: [{ kind: 'places', places: before }],
      redo: [{ kind: 'places', places: after }],
    });
    expect(tasksMoved('"Plan"', before, before)).toBeNull();
  });

  it('a delete comes back with the rows read before it', () => {
    const bundle = { tasks: [task, { ...task, id: 8, parent_task_id: 7, text: 'Sub' }], time_entries: [entry()] };
    expect(taskDeleted(bundle)).toEqual({
      label: 'Delete "Plan"',
      undo: [{ kind: 'restoreTasks', bundle }],
      redo: [{ kind: 'deleteTask', task }],
    });
    expect(taskDeleted({ tasks: [], time_entries: [] })).toBeNull();
  });

  it('a delete that stopped the timer of one of its tasks starts it again when undone', () => {
    const bundle = { tasks: [task, { ...task, id: 8, parent_task_id: 7, text: 'Sub' }], time_entries: [] };
    const running = sprint(8, '2026-12-14 09:00:00', 'n');
    expect(taskDeleted(bundle, running)?.undo).toEqual([
      { kind: 'restoreTasks', bundle },
      { kind: 'tracking', from: sprint(null), to: running, remove: [], add: [] },
    ]);
    expect(taskDeleted(bundle, sprint(9))?.undo).toHaveLength(1);
  });

  const names = (id: number) => ({ 7: 'Plan', 8: 'Review' })[id] ?? '?';
  const closedOf7 = entry({ note: 'n' });
  it.each<[string, Sprint, Sprint, TimeEntry | null, string]>([
    ['a start', sprint(null), sprint(7), null, 'Start "Plan"'],
    ['a stop', sprint(7, '2026-12-14 09:00:00', 'n'), sprint(null), closedOf7, 'Stop "Plan"'],
    ['a switch', sprint(7, '2026-12-14 09:00:00', 'n'), sprint(8, '2026-12-14 10:00:00'), closedOf7, 'Switch to "Review"'],
    ['another sprint\'s timer closed by a start', { ...sprint(7), id: 2 }, { ...sprint(null), id: 2 }, closedOf7, 'Stop "Plan"'],
  ])('a timer change: %s is taken back to the timer stored before, without the entry it closed', (_name, before, after, closed, label) => {
    const entries = closed ? [closed] : [];
    expect(timerChanged({ before, after, closed }, names)).toEqual({
      label,
      undo: [{ kind: 'tracking', from: after, to: before, remove: entries, add: [] }],
      redo: [{ kind: 'tracking', from: before, to: after, remove: [], add: entries }],
    });
  });

  it('a start of the task already running is no change', () => {
    expect(timerChanged({ before: sprint(7), after: sprint(7), closed: null }, names)).toBeNull();
  });

  it('one start that closed another sprint\'s timer is undone as one change, the start first', () => {
    const first = timerChanged({ before: { ...sprint(7), id: 2 }, after: { ...sprint(null), id: 2 }, closed: entry() }, names)!;
    const second = timerChanged({ before: sprint(null), after: sprint(8), closed: null }, names)!;
    const both = together('Start "Review"', [first, second])!;
    expect(both.label).toBe('Start "Review"');
    expect(both.undo).toEqual([...second.undo, ...first.undo]);
    expect(both.redo).toEqual([...first.redo, ...second.redo]);
    expect(together('x', [null])).toBeNull();
  });

  const at9 = '2026-12-14 09:00:00';
  const at850 = '2026-12-14 08:50:00';
  it.each<[string, Sprint, Sprint, Change['undo'], Change['redo']]>([
    [
      'a note',
      sprint(7, at9, 'old'),
      sprint(7, at9, 'new'),
      [{ kind: 'timerNote', expected: { taskId: 7, startedAt: at9 }, oldNote: 'new', note: 'old' }],
      [{ kind: 'timerNote', expected: { taskId: 7, startedAt: at9 }, oldNote: 'old', note: 'new' }],
    ],
    [
      'a start moved',
      sprint(7, at9, 'n'),
      sprint(7, at850, 'n'),
      [{ kind: 'timerStart', expected: { taskId: 7, startedAt: at850 }, newStart: at9 }],
      [{ kind: 'timerStart', expected: { taskId: 7, startedAt: at9 }, newStart: at850 }],
    ],
    [
      'both, the start first so the note names the start it then has',
      sprint(7, at9, null),
      sprint(7, at850, 'new'),
      [
        { kind: 'timerStart', expected: { taskId: 7, startedAt: at850 }, newStart: at9 },
        { kind: 'timerNote', expected: { taskId: 7, startedAt: at9 }, oldNote: 'new', note: null },
      ],
      [
        { kind: 'timerStart', expected: { taskId: 7, startedAt: at9 }, newStart: at850 },
        { kind: 'timerNote', expected: { taskId: 7, startedAt: at850 }, oldNote: null, note: 'new' },
      ],
    ],
  ])('the bar\'s %s is taken back only on the timer it was written for (task and start)', (_name, before, after, undo, redo) => {
    expect(sprintEdited('x', before, after)).toEqual({ label: 'x', undo, redo });
  });

  it.each<[string, Sprint, Sprint]>([
    ['nothing changed', sprint(7), sprint(7)],
    ['an empty note for none', sprint(7, at9, null), sprint(7, at9, '')],
    ['no timer', sprint(null), sprint(null)],
  ])('the bar\'s fields: %s is no change', (_name, before, after) => {
    expect(sprintEdited('x', before, after)).toBeNull();
  });

  it.each<[string, Partial<TimeEntry>, string | null]>([
    ['the start', { created_at: '2026-12-14 08:30:00' }, 'Entry start'],
    ['the end', { ended_at: '2026-12-14 11:00:00' }, 'Entry end'],
    ['the day', { created_at: '2026-12-15 09:00:00', ended_at: '2026-12-15 10:00:00' }, 'Entry day'],
    ['the note', { note: 'standup' }, 'Entry note'],
    ['an empty note for none', { note: '' }, null],
  ])('an entry edit of %s', (_name, edit, label) => {
    expect(entryEditLabel(entry(), entry(edit))).toBe(label);
    const made = entryEdited(entry(), entry(edit));
    if (label)
      expect(made).toEqual({
        label,
        undo: [{ kind: 'entry', expected: entry(edit), entry: entry() }],
        redo: [{ kind: 'entry', expected: entry(), entry: entry(edit) }],
      });
    else expect(made).toBeNull();
  });
});

describe('the keys of Undo and Redo', () => {
  const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({ key, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods });
  it.each<[string, KeyPress, string | null]>([
    ['Ctrl+Z', press('z', { ctrlKey: true }), 'undo'],
    ['Command+Z', press('z', { metaKey: true }), 'undo'],
    ['Ctrl+Shift+Z', press('Z', { ctrlKey: true, shiftKey: true }), 'redo'],
    ['Ctrl+Y', press('y', { ctrlKey: true }), 'redo'],
    ['Ctrl+Shift+Y', press('Y', { ctrlKey: true, shiftKey: true }), null],
    ['Ctrl+Alt+Z', press('z', { ctrlKey: true, altKey: true }), null],
    ['Z alone', press('z'), null],
  ])('%s', (_name, key, command) => {
    expect(editCommandOf(key)).toBe(command);
  });

  it('leaves a text being typed its own undo', () => {
    const make = (html: string) => {
      document.body.innerHTML = html;
      return document.body.firstElementChild;
    };
    expect(takesText(make('<input type="text">'))).toBe(true);
    expect(takesText(make('<input type="number">'))).toBe(true);
    expect(takesText(make('<textarea></textarea>'))).toBe(true);
    expect(takesText(make('<div contenteditable="true"></div>'))).toBe(true);
    expect(takesText(make('<input type="checkbox">'))).toBe(false);
    expect(takesText(make('<input type="text" readonly>'))).toBe(false);
    expect(takesText(make('<button>Play</button>'))).toBe(false);
    expect(takesText(null)).toBe(false);
  });
});
