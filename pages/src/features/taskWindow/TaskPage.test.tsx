import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AccentColorProvider } from '../../shared/ui/AccentColorProvider';
import { NoticeArea } from '../../shared/notices/NoticeArea';
import { useNotices } from '../../shared/notices/notices';
import { resetHistory, useHistory } from '../undo/history';
import type { Task, TimeEntry } from '../../shared/bridge/records';
import { contractResponder, FakeBridge, installFakeChannel, type CommandHandlers } from '../../test/fakeBridge';
import { NOT_DELETED, NOT_SAVED } from './entryActions';
import { NO_ENTRIES, TASK_DELETED, TaskPage, taskIdOf } from './TaskPage';
import { START_NOT_READ } from './AddEntryForm';
import { makeEntry, makeTask } from '../../test/records';

let uninstall: (() => void) | undefined;
afterEach(() => {
  uninstall?.();
  useNotices.getState().clear();
  window.history.replaceState(null, '', '/');
});
beforeEach(() => {
  window.history.replaceState(null, '', '/task?id=3');
  resetHistory();
});

const TASK: Task = makeTask({
  id: 3,
  sprint_id: 9,
  text: 'Write the release notes',
  time_estimate_in_minutes: 90,
  created_at: '2026-06-01 09:00:00',
  updated_at: '2026-06-01 09:00:00',
});
const entry = (id: number, created_at: string, ended_at: string, note: string | null = null): TimeEntry =>
  makeEntry({ id, task_id: 3, note, created_at, ended_at });

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 10)));

/** The page over a core that holds `entries`; `update` and `remove` answer the writes. */
async function open(entries: TimeEntry[], handlers: CommandHandlers = {}) {
  const bridge = new FakeBridge(
    contractResponder(
      {
        get_task: () => TASK,
        get_time_entries_for_task: () => entries,
        get_time_entries_for_sprint: () => entries,
        edit_time_entry: ({ timeEntry }) => timeEntry,
        add_time_entry: ({ taskId, createdAt, endedAt, note }) =>
          makeEntry({ id: 50, task_id: taskId, created_at: createdAt, ended_at: endedAt, note }),
        delete_time_entry: () => null,
        ...handlers,
      },
      (slot) => (slot === 'storeGet' ? { value: null } : slot === 'message' ? { value: null } : undefined),
    ),
  );
  uninstall = installFakeChannel(bridge);
  render(
    <AccentColorProvider>
      <TaskPage />
      <NoticeArea />
    </AccentColorProvider>,
  );
  await vi.waitFor(() => expect(screen.queryAllByRole('listitem')).toHaveLength(entries.length));
  return bridge;
}

const commands = (bridge: FakeBridge, name: string) =>
  bridge.callsTo('invoke').filter((args) => args[1] === name).map((args) => JSON.parse(args[2] as string));
const events = (bridge: FakeBridge) => bridge.callsTo('emitEvent').map(([name, payload]) => [name, JSON.parse(payload as string)]);
const rows = () => screen.getAllByRole('listitem');

async function typeTime(row: HTMLElement, field: 'Start' | 'End', text: string) {
  fireEvent.click(within(row).getByRole('button', { name: new RegExp(`^${field} `) }));
  const box = within(row).getByRole('textbox', { name: field });
  fireEvent.change(box, { target: { value: text } });
  fireEvent.click(within(row).getByRole('button', { name: 'Save' }));
  await settle();
}

async function choose(row: HTMLElement, item: string) {
  fireEvent.click(within(row).getByRole('button', { name: 'Entry actions' }));
  await settle();
  fireEvent.click(screen.getByRole('menuitem', { name: item }));
  await settle();
}

describe('the task id', () => {
  it.each([
    ['?id=12', 12],
    ['?id=007', 7],
    ['?id=', null],
    ['?id=12abc', null],
    ['?id=-3', null],
    ['', null],
  ])('%j reads as %s', (search, id) => {
    expect(taskIdOf(search)).toBe(id);
  });
});

describe('TaskPage', () => {
  it('loads the task, then its entries, and shows them on London\'s clock', async () => {
    const bridge = await open([entry(1, '2026-06-15 09:30:00', '2026-06-15 10:30:00', 'standup'), entry(2, '2026-01-15 09:00:00', '2026-01-15 09:59:40')]);
    expect(bridge.callsTo('invoke').map((args) => args[1])).toEqual(['get_task', 'get_time_entries_for_task', 'get_time_entries_for_sprint']);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Write the release notes');
    const [summer, winter] = rows();
    expect(summer.textContent).toContain('Jun 15, 2026·10:30 AM-11:30 AM1h 0m');
    expect(within(summer).getByText('standup')).toBeTruthy();
    expect(winter.textContent).toContain('Jan 15, 2026·9:00 AM-9:59 AM60m');
  });

  it('stores a typed start in UTC and tells the other windows once the core answered', async () => {
    const bridge = await open([entry(1, '2026-06-15 09:30:00', '2026-06-15 10:30:00', 'kept')]);
    const answering = bridge.responder;
    // The update is answered by hand below.
    bridge.responder = (slot, args) => (slot === 'invoke' && args[0] === 'edit_time_entry' ? undefined : answering(slot, args));
    await typeTime(rows()[0], 'Start', '10:45 am');
    const [sent] = commands(bridge, 'edit_time_entry');
    expect(sent.timeEntry).toMatchObject({ id: 1, created_at: '2026-06-15 09:45:00', ended_at: '2026-06-15 10:30:00', note: 'kept' });
    // Only over what the window showed: the stored entry it expects.
    expect(sent.expected).toMatchObject({ id: 1, created_at: '2026-06-15 09:30:00', ended_at: '2026-06-15 10:30:00', note: 'kept' });
    // Shown at once, the box closed, and no event before the answer.
    expect(rows()[0].textContent).toContain('10:45 AM-11:30 AM');
    expect(events(bridge)).toEqual([]);
    const callId = bridge.callsTo('invoke').find((args) => args[1] === 'edit_time_entry')![0] as number;
    await act(async () => bridge.answer(callId, { value: sent.timeEntry }));
    await settle();
    expect(events(bridge)).toEqual([['time-entries:update', { te: sent.timeEntry, sprintId: 9 }]]);
  });

  it.each(['10:45', '10:45  AM', '10:45 AMx', '13:00 PM'])('refuses %j with the alert, keeping the box open', async (typed) => {
    const bridge = await open([entry(1, '2026-01-15 09:30:00', '2026-01-15 10:00:00')]);
    await typeTime(rows()[0], 'End', typed);
    expect(bridge.callsTo('message').map((args) => args[2])).toEqual(['Could not parse time']);
    expect(commands(bridge, 'edit_time_entry')).toEqual([]);
    expect((within(rows()[0]).getByRole('textbox', { name: 'End' }) as HTMLInputElement).value).toBe(typed);
  });

  /** Answers every confirmation with `answers` in turn, recording the questions. */
  function answerQuestions(bridge: FakeBridge, answers: boolean[]) {
    const answering = bridge.responder;
    bridge.responder = (slot, args) => (slot === 'confirm' ? { value: answers.shift() ?? false } : answering(slot, args));
    return () => bridge.callsTo('confirm').map((args) => args[2]);
  }

  it('asks before an end typed before the start makes the entry end the next day', async () => {
    const bridge = await open([entry(1, '2026-01-15 09:00:00', '2026-01-15 10:00:00')]);
    const questions = answerQuestions(bridge, [false, true]);
    await typeTime(rows()[0], 'End', '7:00 AM');
    expect(questions()).toEqual([
      'The end, 7:00 AM, is before the start, 9:00 AM. Does the entry end the next day, Jan 16, 2026? It would last 22h 0m.',
    ]);
    expect(commands(bridge, 'edit_time_entry')).toEqual([]);
    fireEvent.click(within(rows()[0]).getByRole('button', { name: 'Save' }));
    await settle();
    expect(commands(bridge, 'edit_time_entry').map((c) => c.timeEntry.ended_at)).toEqual(['2026-01-16 07:00:00']);
  });

  it('warns before a correction overlaps another entry of the sprint, and stores nothing when told no', async () => {
    const other = { ...entry(7, '2026-01-15 09:45:00', '2026-01-15 10:15:00'), task_id: 4 };
    const mine = entry(1, '2026-01-15 09:00:00', '2026-01-15 09:30:00');
    const bridge = await open([mine], { get_time_entries_for_sprint: () => [mine, other] });
    const questions = answerQuestions(bridge, [false]);
    await settle();
    await typeTime(rows()[0], 'End', '10:00 AM');
    expect(questions()).toEqual([
      'This entry would overlap another entry (9:45 AM - 10:15 AM on Jan 15, 2026), so that time would count twice. Save it anyway?',
    ]);
    expect(commands(bridge, 'edit_time_entry')).toEqual([]);
    const box = within(rows()[0]).getByRole('textbox', { name: 'End' });
    fireEvent.change(box, { target: { value: '9:45 AM' } });
    fireEvent.click(within(rows()[0]).getByRole('button', { name: 'Save' }));
    await settle();
    expect(questions()).toHaveLength(1);
    expect(commands(bridge, 'edit_time_entry')).toHaveLength(1);
  });

  it('says the form a time is typed in, and Escape leaves the box and the note unsaved', async () => {
    const bridge = await open([entry(1, '2026-01-15 09:00:00', '2026-01-15 10:00:00', 'kept')]);
    fireEvent.click(within(rows()[0]).getByRole('button', { name: /^Start / }));
    const box = within(rows()[0]).getByRole('textbox', { name: 'Start' }) as HTMLInputElement;
    expect(box.placeholder).toBe('hh:mm AM');
    expect(document.getElementById(box.getAttribute('aria-describedby')!)!.textContent).toMatch(/hours:minutes followed by AM or PM/);
    fireEvent.change(box, { target: { value: '11:00 AM' } });
    fireEvent.keyDown(box, { key: 'Escape' });
    expect(within(rows()[0]).queryByRole('textbox', { name: 'Start' })).toBeNull();
    expect(document.activeElement).toBe(within(rows()[0]).getByRole('button', { name: /^Start 9:00 AM/ }));

    await choose(rows()[0], 'Edit Note');
    const note = screen.getByPlaceholderText('Note...');
    fireEvent.change(note, { target: { value: 'changed' } });
    fireEvent.keyDown(note, { key: 'Escape' });
    expect(screen.queryByPlaceholderText('Note...')).toBeNull();
    expect(within(rows()[0]).getByText('kept')).toBeTruthy();
    expect(commands(bridge, 'edit_time_entry')).toEqual([]);
  });

  it('shows the stored value again when a save fails, and says so in the notices', async () => {
    const bridge = await open([entry(1, '2026-01-15 09:30:00', '2026-01-15 10:00:00')], {
      edit_time_entry: () => {
        throw new Error('database is locked');
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await typeTime(rows()[0], 'Start', '9:00 AM');
    await vi.waitFor(() => expect(screen.getByRole('alert').textContent).toBe(`${NOT_SAVED} database is locked`));
    expect(rows()[0].textContent).toContain('9:30 AM-10:00 AM');
    expect(events(bridge)).toEqual([]);
  });

  it('moves an entry that ran past midnight to another day, keeping its length', async () => {
    const bridge = await open([entry(1, '2026-01-15 23:00:00', '2026-01-16 00:30:00')]);
    fireEvent.click(within(rows()[0]).getByRole('button', { name: 'Day Jan 15, 2026' }));
    await settle();
    fireEvent.click(screen.getByRole('gridcell', { name: /January 20th, 2026/ }));
    await settle();
    const [sent] = commands(bridge, 'edit_time_entry');
    expect([sent.timeEntry.created_at, sent.timeEntry.ended_at]).toEqual(['2026-01-20 23:00:00', '2026-01-21 00:30:00']);
    expect(rows()[0].textContent).toContain('Jan 20, 2026·11:00 PM-12:30 AM1h 30m');
    await vi.waitFor(() => expect(events(bridge)).toEqual([['time-entries:update', { te: sent.timeEntry, sprintId: 9 }]]));
  });

  it('closes the date picker on Escape without a change', async () => {
    const bridge = await open([entry(1, '2026-01-15 09:30:00', '2026-01-15 10:00:00')]);
    fireEvent.click(within(rows()[0]).getByRole('button', { name: 'Day Jan 15, 2026' }));
    await settle();
    const field = within(rows()[0]).getByRole('textbox') as HTMLInputElement;
    expect(field.value).toBe('Jan 15, 2026');
    fireEvent.keyDown(field, { key: 'Escape' });
    await settle();
    expect(within(rows()[0]).getByRole('button', { name: 'Day Jan 15, 2026' })).toBeTruthy();
    expect(commands(bridge, 'edit_time_entry')).toEqual([]);
  });

  it('saves a note and sends the entry as it was before; a later time edit keeps the note', async () => {
    const before = entry(1, '2026-01-15 09:30:00', '2026-01-15 10:00:00');
    const bridge = await open([before]);
    await choose(rows()[0], 'Edit Note');
    const box = screen.getByPlaceholderText('Note...');
    fireEvent.change(box, { target: { value: 'Pairing with Ann' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    await settle();
    expect(commands(bridge, 'edit_time_entry')[0].timeEntry.note).toBe('Pairing with Ann');
    expect(screen.queryByPlaceholderText('Note...')).toBeNull();
    expect(within(rows()[0]).getByText('Pairing with Ann')).toBeTruthy();
    expect(events(bridge)).toEqual([['time-entries:update', { entry: before, sprintId: 9 }]]);
    await typeTime(rows()[0], 'Start', '9:15 AM');
    expect(commands(bridge, 'edit_time_entry')[1].timeEntry.note).toBe('Pairing with Ann');
  });

  it('keeps the note editor open with the typed text when the save fails, and cancel puts the note back', async () => {
    const bridge = await open([entry(1, '2026-01-15 09:30:00', '2026-01-15 10:00:00', 'first')], {
      edit_time_entry: () => {
        throw new Error('disk full');
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await choose(rows()[0], 'Edit Note');
    const box = screen.getByPlaceholderText('Note...') as HTMLInputElement;
    expect(box.value).toBe('first');
    fireEvent.change(box, { target: { value: 'second' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    await settle();
    expect((screen.getByPlaceholderText('Note...') as HTMLInputElement).value).toBe('second');
    expect(events(bridge)).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel edit' }));
    expect(within(rows()[0]).getByText('first')).toBeTruthy();
  });

  it('removes a deleted row at once and tells the other windows once deleted', async () => {
    const bridge = await open([entry(1, '2026-01-15 09:30:00', '2026-01-15 10:00:00'), entry(2, '2026-01-15 11:00:00', '2026-01-15 11:30:00')]);
    await choose(rows()[0], 'Delete entry');
    expect(rows()).toHaveLength(1);
    expect(commands(bridge, 'delete_time_entry')).toEqual([{ timeEntryId: 1 }]);
    await vi.waitFor(() => expect(events(bridge)).toEqual([['time-entries:remove', { timeEntry: 1, sprintId: 9 }]]));
  });

  it('puts a row back where it was when the delete fails', async () => {
    const bridge = await open(
      [entry(1, '2026-01-15 09:30:00', '2026-01-15 10:00:00'), entry(2, '2026-01-15 11:00:00', '2026-01-15 11:30:00')],
      {
        delete_time_entry: () => {
          throw new Error('database is locked');
        },
      },
    );
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await choose(rows()[0], 'Delete entry');
    await vi.waitFor(() => expect(rows()).toHaveLength(2));
    expect(screen.getByRole('alert').textContent).toBe(NOT_DELETED);
    expect(events(bridge)).toEqual([]);
  });

  it('opens the menu upward from the fifth row on', async () => {
    await open(
      [1, 2, 3, 4, 5].map((id) => entry(id, `2026-01-1${id} 09:00:00`, `2026-01-1${id} 09:30:00`)),
    );
    fireEvent.click(within(rows()[3]).getByRole('button', { name: 'Entry actions' }));
    await settle();
    expect(screen.getByRole('menu').className).toContain('top-full');
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
    await settle();
    fireEvent.click(within(rows()[4]).getByRole('button', { name: 'Entry actions' }));
    await settle();
    expect(screen.getByRole('menu').className).toContain('bottom-full');
  });
});

describe('the task window follows its task', () => {
  it('says so when the task has no entries', async () => {
    await open([]);
    await vi.waitFor(() => expect(screen.getByRole('status').textContent).toBe(NO_ENTRIES));
  });

  it('shows a new name, and ignores another task\'s', async () => {
    const bridge = await open([entry(1, '2026-06-15 09:30:00', '2026-06-15 10:00:00')]);
    await settle();
    act(() => bridge.deliver('task:update', { task: { ...TASK, id: 4, text: 'Other' } }));
    act(() => bridge.deliver('task:update', { task: { ...TASK, text: 'Write the notes' } }));
    const heading = screen.getByRole('heading', { level: 1 });
    await vi.waitFor(() => expect(heading.textContent).toBe('Write the notes'));
    expect(heading.getAttribute('title')).toBe('Write the notes');
    expect(heading.getAttribute('dir')).toBe('auto');
    // The window's own title follows too.
    await vi.waitFor(() => expect(bridge.callsTo('setWindowTitle').at(-1)).toEqual(['Write the notes']));
    expect(bridge.callsTo('setWindowTitle').flat()).not.toContain('Other');
  });

  it.each([
    ['the task itself', [3], true],
    ['the task with its parent', [2, 3], true],
    ['another task', [4], false],
  ])('on the delete of %s', async (_, taskIds, gone) => {
    const bridge = await open([entry(1, '2026-06-15 09:30:00', '2026-06-15 10:00:00')]);
    await settle();
    act(() => bridge.deliver('task:remove', { taskIds }));
    await settle();
    await vi.waitFor(() => expect(screen.queryAllByRole('listitem')).toHaveLength(gone ? 0 : 1));
    expect(screen.queryByText(TASK_DELETED) !== null).toBe(gone);
  });

  it('adds a forgotten entry on London\'s clock, listed by its start, and takes it back with Ctrl+Z', async () => {
    let stored = [entry(1, '2026-06-15 09:30:00', '2026-06-15 10:00:00')];
    const bridge = await open(stored, {
      get_time_entries_for_task: () => stored,
      add_time_entry: ({ taskId, createdAt, endedAt, note }) => {
        const added = makeEntry({ id: 7, task_id: taskId, created_at: createdAt, ended_at: endedAt, note });
        stored = [...stored, added];
        return added;
      },
      delete_time_entry: ({ timeEntryId }) => {
        stored = stored.filter((e) => e.id !== timeEntryId);
        return null;
      },
    });
    fireEvent.click(screen.getByRole('button', { name: 'Add entry' }));
    const form = screen.getByRole('form', { name: 'Add a forgotten entry' });
    fireEvent.change(within(form).getByLabelText('Day'), { target: { value: '2026-06-14' } });
    fireEvent.change(within(form).getByLabelText('Start'), { target: { value: '4:00 PM' } });
    fireEvent.change(within(form).getByLabelText('End'), { target: { value: '5:30 pm' } });
    fireEvent.change(within(form).getByLabelText('Note'), { target: { value: 'forgot the timer' } });
    fireEvent.click(within(form).getByRole('button', { name: 'Add' }));
    await settle();
    // British Summer Time: 4:00 PM in London is 15:00 UTC.
    expect(commands(bridge, 'add_time_entry')).toEqual([
      { taskId: 3, createdAt: '2026-06-14 15:00:00', endedAt: '2026-06-14 16:30:00', note: 'forgot the timer' },
    ]);
    expect(rows()[0].textContent).toContain('Jun 14, 2026·4:00 PM-5:30 PM1h 30m');
    expect(screen.queryByRole('form', { name: 'Add a forgotten entry' })).toBeNull();
    expect(events(bridge).map(([name]) => name)).toEqual(['time-entries:update']);
    expect(useHistory.getState().done.map((c) => c.label)).toEqual(['Add entry']);
    fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true });
    await vi.waitFor(() => expect(stored.map((e) => e.id)).toEqual([1]));
  });

  it('asks about an overlap before adding, says what it cannot read, and Escape adds nothing', async () => {
    const bridge = await open([entry(1, '2026-01-15 09:30:00', '2026-01-15 10:00:00')]);
    const answering = bridge.responder;
    bridge.responder = (slot, args) => (slot === 'confirm' ? { value: false } : answering(slot, args));
    fireEvent.click(screen.getByRole('button', { name: 'Add entry' }));
    const form = screen.getByRole('form', { name: 'Add a forgotten entry' });
    fireEvent.change(within(form).getByLabelText('Day'), { target: { value: '2026-01-15' } });
    fireEvent.change(within(form).getByLabelText('Start'), { target: { value: '9:45' } });
    fireEvent.change(within(form).getByLabelText('End'), { target: { value: '10:15 AM' } });
    fireEvent.click(within(form).getByRole('button', { name: 'Add' }));
    await settle();
    expect(within(form).getByRole('alert').textContent).toBe(START_NOT_READ);
    fireEvent.change(within(form).getByLabelText('Start'), { target: { value: '9:45 AM' } });
    fireEvent.click(within(form).getByRole('button', { name: 'Add' }));
    await settle();
    expect(bridge.callsTo('confirm').map((args) => args[2])).toEqual([expect.stringContaining('This entry would overlap another entry')]);
    expect(commands(bridge, 'add_time_entry')).toEqual([]);
    fireEvent.keyDown(within(form).getByLabelText('End'), { key: 'Escape' });
    await settle();
    expect(screen.queryByRole('form', { name: 'Add a forgotten entry' })).toBeNull();
    expect(rows()).toHaveLength(1);
  });

  it('takes back a delete and a typed time with Ctrl+Z, the entry back with its id, and every window reads again', async () => {
    const first = entry(1, '2026-01-15 09:30:00', '2026-01-15 10:00:00', 'standup');
    const second = entry(2, '2026-01-15 11:00:00', '2026-01-15 12:00:00');
    let stored = [first, second];
    const bridge = await open(stored, {
      get_time_entries_for_task: () => stored,
      edit_time_entry: ({ expected, timeEntry }) => {
        expect(stored.find((e) => e.id === expected.id)).toEqual(expected);
        stored = stored.map((e) => (e.id === timeEntry.id ? timeEntry : e));
        return timeEntry;
      },
      delete_time_entry: ({ timeEntryId }) => {
        stored = stored.filter((e) => e.id !== timeEntryId);
        return null;
      },
      restore_tasks: ({ tasks, timeEntries }) => {
        expect(tasks).toEqual([]);
        stored = [...stored, ...timeEntries].sort((a, b) => a.id - b.id);
        return null;
      },
    });
    await typeTime(rows()[0], 'Start', '9:00 AM');
    await choose(rows()[1], 'Delete entry');
    await vi.waitFor(() => expect(useHistory.getState().done.map((c) => c.label)).toEqual(['Entry start', 'Delete entry']));
    expect(stored).toEqual([{ ...first, created_at: '2026-01-15 09:00:00' }]);

    const readAgain = async () => {
      await vi.waitFor(() => expect(events(bridge).filter(([name]) => name === 'database:changed').length).toBeGreaterThan(0));
      act(() => bridge.deliver('database:changed', null));
      await settle();
    };
    fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true });
    await vi.waitFor(() => expect(stored).toHaveLength(2));
    expect(stored[1]).toEqual(second);
    await readAgain();
    await vi.waitFor(() => expect(rows()).toHaveLength(2));

    fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true });
    await vi.waitFor(() => expect(stored[0]).toEqual(first));
    expect(useHistory.getState().done).toHaveLength(0);
    expect(useHistory.getState().undone.map((c) => c.label)).toEqual(['Delete entry', 'Entry start']);
  });
});
