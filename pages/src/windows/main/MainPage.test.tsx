import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AccentColorProvider } from '../../shared/ui/AccentColorProvider';
import type { Sprint, Task, TimeEntry } from '../../shared/bridge/records';
import { initialMainState, useMainStore } from '../../features/taskList/mainStore';
import { useMainSettings } from '../../shared/settings/mainSettings';
import { defaultSettings } from '../../shared/settings/settings';
import { contractResponder, FakeBridge, installFakeChannel } from '../../test/fakeBridge';
import { startMainPage } from './mainStart';
import { resetHistory, useHistory } from '../../features/undo/history';
import { resetTrackingQueue } from '../../features/tracking/trackingActions';
import { MainPage } from './MainPage';
import { makeEntry, makeSprint, makeTask } from '../../test/records';

vi.setConfig({ testTimeout: 20000 });

const sprint = (id: number, createdAt: string): Sprint => makeSprint({ id, created_at: createdAt, updated_at: createdAt });

const MADE = '2024-03-01 09:00:00';

const task = (id: number, sprintId: number, text: string, order: number, parent: number | null = null): Task =>
  makeTask({ id, sprint_id: sprintId, text, order, parent_task_id: parent, time_estimate_in_minutes: 60, created_at: MADE, updated_at: MADE });

const entry = (id: number, taskId: number): TimeEntry => makeEntry({ id, task_id: taskId, created_at: MADE, ended_at: '2024-03-01 09:30:00' });

const SPRINTS = [sprint(4, '2023-04-29 09:30:00'), sprint(7, '2023-05-13 17:05:00')];
const TASKS: Record<number, Task[]> = {
  4: [
    task(11, 4, 'Fix AB', 0),
    task(12, 4, 'unrelated', 0, 11),
    task(13, 4, 'Misc', 1),
    task(14, 4, 'abc', 0, 13),
    task(15, 4, 'Nothing', 2),
  ],
  7: [task(21, 7, 'Older work', 0)],
};

let bridge: FakeBridge;
let uninstall: () => void;
let sprints: Sprint[];
let entries: TimeEntry[];
let stop: () => void;
let refuseMoves = false;

beforeEach(() => {
  sprints = [...SPRINTS];
  refuseMoves = false;
  entries = [entry(1, 11)];
  bridge = new FakeBridge(
    contractResponder(
      {
        get_sprints: () => sprints,
        js_get_latest_sprint: () => sprints[0],
        get_sprint: ({ sprintId }) => sprints.find((s) => s.id === sprintId)!,
        js_get_tasks: ({ sprintId }) => TASKS[sprintId] ?? [],
        get_time_entries_for_sprint: () => entries,
        js_create_task: ({ selectedSprintId }) => task(30, selectedSprintId, '', 9),
        create_new_sprint: () => {
          const created = sprint(8, '2023-06-01 08:00:00');
          sprints = [...sprints, created];
          return created;
        },
        rename_task: ({ taskId, text }) => ({ ...TASKS[4].find((t) => t.id === taskId)!, text }),
        get_task: ({ taskId }) => TASKS[4].find((t) => t.id === taskId)!,
        start_task: ({ taskId }) => {
          const before = sprints[0];
          sprints[0] = { ...before, active_task_id: taskId, active_task_started_at: '2024-03-01 10:00:00' };
          return [{ before, after: sprints[0], closed: null }];
        },
        stop_tracking: () => {
          const before = sprints[0];
          sprints[0] = { ...before, active_task_id: null, active_task_started_at: null, active_task_note: null };
          return { before, after: sprints[0], closed: null };
        },
        update_task_places: ({ places }) => {
          if (refuseMoves) throw new Error('Error moving tasks: no task with id 99');
          return places.map((p) => ({ ...task(p.id, 4, '', p.order, p.parent_task_id) }));
        },
      },
      (slot) => {
        if (slot === 'storeGet') return { value: null };
        if (slot === 'platform') return { value: 'linux' };
        if (slot === 'confirm') return { value: true };
        return undefined;
      },
    ),
  );
  uninstall = installFakeChannel(bridge);
  useMainStore.setState(initialMainState);
  useMainSettings.setState({ settings: defaultSettings() });
  resetHistory();
  resetTrackingQueue();
});

afterEach(() => {
  stop();
  uninstall();
});

const commands = () => bridge.callsTo('invoke').map(([, name, args]) => `${name} ${args}`);
const rows = () => [...document.querySelectorAll('[data-id]')].map((row) => Number(row.getAttribute('data-id')));

async function renderPage() {
  stop = startMainPage();
  render(
    <AccentColorProvider>
      <MainPage />
    </AccentColorProvider>,
  );
  await vi.waitFor(() => expect(rows()).toEqual([11, 12, 13, 14, 15]));
  await vi.waitFor(() => expect(commands()).toContain('get_time_entries_for_sprint {"selectedSprintId":4}'));
  // the subscriptions are made once the settings are read
  await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
}

async function deliver(name: string, payload: unknown) {
  await act(async () => {
    bridge.deliver(name, payload);
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

describe('the main page', () => {
  it('starts with the latest sprint, its tree and its entries', async () => {
    await renderPage();
    expect(commands().slice(0, 4)).toEqual([
      'get_sprints {}',
      'js_get_latest_sprint {}',
      'js_get_tasks {"sprintId":4}',
      'get_time_entries_for_sprint {"selectedSprintId":4}',
    ]);
    expect(screen.getByRole('banner').hasAttribute('data-drag-region')).toBe(true);
    expect(screen.queryByText('Events received')).toBeNull();
    expect('__quenlarkEvents' in window).toBe(false);
  });

  it('names each sprint by its stored creation time and switches sprints', async () => {
    await renderPage();
    const selector = screen.getByRole('combobox', { name: 'Sprint' }) as HTMLSelectElement;
    expect([...selector.options].map((o) => [o.value, o.textContent])).toEqual([
      ['4', 'April 29th, 2023 at 9:30 AM'],
      ['7', 'May 13th, 2023 at 5:05 PM'],
    ]);
    expect(selector.value).toBe('4');
    fireEvent.change(selector, { target: { value: '7' } });
    await vi.waitFor(() => expect(rows()).toEqual([21]));
    expect(commands()).toContain('get_sprint {"sprintId":7}');
    expect(selector.value).toBe('7');
  });

  it('searches: "ab" lists Fix AB and Misc with all their sub-tasks; closing lists everything', async () => {
    await renderPage();
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    const field = await screen.findByRole('searchbox', { name: 'Search tasks' });
    expect(document.activeElement).toBe(field);
    expect((field as HTMLInputElement).placeholder).toBe('Search...');
    fireEvent.change(field, { target: { value: 'ab' } });
    expect(rows()).toEqual([11, 12, 13, 14]);
    fireEvent.click(screen.getByRole('button', { name: 'Close search' }));
    expect(useMainStore.getState().searchQuery).toBe('');
    expect(rows()).toEqual([11, 12, 13, 14, 15]);
    expect(screen.getByRole('combobox', { name: 'Sprint' })).toBeTruthy();
  });

  it('"task:find" opens the search with the focus, and a second one leaves it as it is', async () => {
    await renderPage();
    await deliver('task:find', null);
    const field = screen.getByRole('searchbox', { name: 'Search tasks' }) as HTMLInputElement;
    expect(document.activeElement).toBe(field);
    fireEvent.change(field, { target: { value: 'mis' } });
    field.blur();
    await deliver('task:find', null);
    expect(screen.getByRole('searchbox', { name: 'Search tasks' })).toBe(field);
    expect(field.value).toBe('mis');
  });

  it('"task:new" creates a task in the sprint on display and lists it last with its editor open', async () => {
    await renderPage();
    fireEvent.change(screen.getByRole('combobox', { name: 'Sprint' }), { target: { value: '7' } });
    await vi.waitFor(() => expect(rows()).toEqual([21]));
    await deliver('task:new', null);
    await vi.waitFor(() => expect(rows()).toEqual([21, 30]));
    expect(commands()).toContain('js_create_task {"selectedSprintId":7}');
    expect(document.activeElement).toBe(document.getElementById('task-name-edit-30'));
  });

  it('"New sprint" asks first, shows the empty sprint and names it in the selector', async () => {
    await renderPage();
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual(['New task', 'New sprint']);
    fireEvent.click(screen.getByRole('menuitem', { name: 'New sprint' }));
    await vi.waitFor(() => expect(rows()).toEqual([]));
    expect(bridge.callsTo('confirm').map((call) => call.slice(1))).toEqual([
      ['Quenlark', 'Are you sure you wish to create and change to a new sprint?', 'Ok', 'Cancel'],
    ]);
    const selector = screen.getByRole('combobox', { name: 'Sprint' }) as HTMLSelectElement;
    await vi.waitFor(() => expect(selector.value).toBe('8'));
    expect(selector.options[selector.selectedIndex].textContent).toBe('June 1st, 2023 at 8:00 AM');
  });

  it('reads the entries again on a time entry event of the sprint on display only', async () => {
    await renderPage();
    entries = [entry(1, 11), entry(2, 13)];
    await deliver('time-entries:remove', { timeEntry: 5, sprintId: 4 });
    await vi.waitFor(() => expect(useMainStore.getState().timeEntries).toHaveLength(2));
    const before = commands().length;
    await deliver('time-entries:update', {} as never);
    expect(commands().length).toBe(before);
  });

  it('"sprint:load" loads the sprint it names', async () => {
    await renderPage();
    await deliver('sprint:load', { sprintId: 7 });
    await vi.waitFor(() => expect(rows()).toEqual([21]));
  });

  it('moves a row from the keyboard under a search, keeping the hidden task where it was', async () => {
    await renderPage();
    act(() => useMainStore.getState().setSearchQuery('ab')); // Fix AB and Misc; Nothing is hidden
    const misc = document.querySelector('[data-id="13"] button')!;
    fireEvent.keyDown(misc, { key: 'ArrowUp', altKey: true });
    await vi.waitFor(() => expect(rows()).toEqual([13, 14, 11, 12]));
    const tops = useMainStore.getState().tasks.map((node) => [node.id, node.order]);
    expect(tops).toEqual([
      [13, 0],
      [11, 1],
      [15, 2],
    ]);
    // One call with the tasks whose place changed; the hidden task kept its number.
    await vi.waitFor(() =>
      expect(commands().filter((c) => c.startsWith('update_task_places'))).toEqual([
        'update_task_places {"places":[{"id":13,"parent_task_id":null,"order":0},{"id":11,"parent_task_id":null,"order":1}]}',
      ]),
    );
    expect(commands().filter((c) => /^(js_update_task|rename_task|set_task_)/.test(c))).toEqual([]);
  });

  it('reads the sprint again when a move is refused, so the list shows what is stored', async () => {
    await renderPage();
    refuseMoves = true;
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const loadsBefore = commands().filter((c) => c.startsWith('js_get_tasks')).length;
    fireEvent.keyDown(document.querySelector('[data-id="13"] button')!, { key: 'ArrowUp', altKey: true });
    await vi.waitFor(() => expect(commands().filter((c) => c.startsWith('js_get_tasks')).length).toBe(loadsBefore + 1));
    await vi.waitFor(() => expect(rows()).toEqual([11, 12, 13, 14, 15]));
    expect(String(error.mock.calls[0])).toContain('Error moving tasks');
  });

  it('is a tree: levels, places among siblings, one tab stop and arrow keys between rows', async () => {
    await renderPage();
    const tree = screen.getByRole('tree');
    const items = within(tree).getAllByRole('treeitem');
    expect(
      items.map((item) => [
        Number(item.getAttribute('data-row')),
        item.getAttribute('aria-level'),
        item.getAttribute('aria-posinset'),
        item.getAttribute('aria-setsize'),
        item.getAttribute('aria-expanded'),
        item.tabIndex,
      ]),
    ).toEqual([
      [11, '1', '1', '3', 'true', 0],
      [12, '2', '1', '1', null, -1],
      [13, '1', '2', '3', 'true', -1],
      [14, '2', '1', '1', null, -1],
      [15, '1', '3', '3', null, -1],
    ]);
    // Only the row holding the focus offers its buttons to Tab.
    expect(within(items[0]).getByRole('button', { name: 'Actions for Fix AB' }).tabIndex).toBe(0);
    expect(within(items[2]).getByRole('button', { name: 'Actions for Misc' }).tabIndex).toBe(-1);

    const press = async (key: string) => {
      fireEvent.keyDown(document.activeElement!, { key });
      await act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(null))));
    };
    act(() => items[0].focus());
    await press('ArrowDown');
    expect(document.activeElement?.getAttribute('data-row')).toBe('12');
    await press('ArrowLeft'); // to the group's head
    expect(document.activeElement?.getAttribute('data-row')).toBe('11');
    await press('ArrowLeft'); // closes the group
    expect(rows()).toEqual([11, 13, 14, 15]);
    expect(useMainStore.getState().collapsedTasks.has(11)).toBe(true);
    await press('ArrowRight'); // opens it again
    expect(rows()).toEqual([11, 12, 13, 14, 15]);
    await press('End');
    expect(document.activeElement?.getAttribute('data-row')).toBe('15');
    expect((document.activeElement as HTMLElement).tabIndex).toBe(0);
    expect(items[0].tabIndex).toBe(-1);
  });

  it('collapses and expands a group from its toggle', async () => {
    await renderPage();
    fireEvent.click(screen.getByRole('button', { name: 'Hide the sub-tasks of Fix AB' }));
    expect(rows()).toEqual([11, 13, 14, 15]);
    fireEvent.click(screen.getByRole('button', { name: 'Show the sub-tasks of Fix AB' }));
    expect(rows()).toEqual([11, 12, 13, 14, 15]);
  });

  it('Space on a focused row starts and stops its task; on one of its buttons it is the button\'s', async () => {
    await renderPage();
    const toggles = () => commands().filter((command) => command.startsWith('start_task') || command.startsWith('stop_tracking'));
    const row = document.querySelector<HTMLElement>('[data-row="13"]')!;
    act(() => row.focus());
    fireEvent.keyDown(row, { key: ' ' });
    await vi.waitFor(() => expect(toggles()).toHaveLength(1));
    expect(toggles()[0]).toBe('start_task {"taskId":13}');
    await vi.waitFor(() => expect(useMainStore.getState().activeTask?.id).toBe(13));
    fireEvent.keyDown(row, { key: ' ' });
    await vi.waitFor(() => expect(toggles()).toHaveLength(2));
    expect(toggles()[1]).toBe('stop_tracking {"taskId":13,"startedAt":"2024-03-01 10:00:00"}');
    await vi.waitFor(() => expect(useMainStore.getState().activeTask).toBeNull());

    fireEvent.keyDown(within(row).getByRole('button', { name: 'Actions for Misc' }), { key: ' ' });
    fireEvent.keyDown(row, { key: ' ', ctrlKey: true });
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(toggles()).toHaveLength(2);
  });

  it('Ctrl+Z and the Edit menu take back the last change; in a field being typed in the keys are the field\'s', async () => {
    await renderPage();
    const writes = () => commands().filter((command) => command.startsWith('rename_task'));
    act(() => useMainStore.getState().setEditingTask(13, 'text'));
    const input = await screen.findByDisplayValue('Misc');
    fireEvent.change(input, { target: { value: 'Misc 2' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await vi.waitFor(() => expect(useHistory.getState().done).toHaveLength(1));
    expect(bridge.callsTo('setEditMenu').at(-1)).toEqual(['Undo Rename "Misc"', '']);

    act(() => useMainStore.getState().setEditingTask(13, 'text'));
    const field = await screen.findByDisplayValue('Misc 2');
    act(() => field.focus());
    fireEvent.keyDown(field, { key: 'z', ctrlKey: true });
    await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
    expect(writes()).toHaveLength(1);
    act(() => useMainStore.getState().clearEditingTask());

    fireEvent.keyDown(document.body, { key: 'z', ctrlKey: true });
    await vi.waitFor(() => expect(writes()).toHaveLength(2));
    expect(writes()[1]).toContain('"text":"Misc"');
    await deliver('edit:redo', null);
    await vi.waitFor(() => expect(writes()).toHaveLength(3));
    expect(writes()[2]).toContain('"text":"Misc 2"');
    await vi.waitFor(() => expect(useHistory.getState().undone).toHaveLength(0));
  });
});
