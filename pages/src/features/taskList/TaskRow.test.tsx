import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Sprint, Task, TaskNode, TimeEntry } from '../../shared/bridge/records';
import { DEFAULT_SETTINGS } from '../../shared/settings/settings';
import { initialMainState, useMainStore } from './mainStore';
import { useNotices } from '../../shared/notices/notices';
import { trackedTaskId } from '../tracking/trackingPress';
import { useTracking } from '../tracking/trackingStore';
import { contractResponder, FakeBridge, installFakeChannel, type Answer } from '../../test/fakeBridge';
import { CommandError } from '../../shared/bridge/commandError';
import { AccentColorProvider } from '../../shared/ui/AccentColorProvider';
import { TaskRow } from './TaskRow';
import { makeEntry, makeSprint, makeTask } from '../../test/records';

const sprint: Sprint = makeSprint({ id: 3 });

const task = (id: number, extra: Partial<Task> = {}): Task => makeTask({ id, sprint_id: 3, text: `Task ${id}`, ...extra });

/** The row as the list holds it, as stored (the children aside). */
function shownRow(id: number): Task {
  const stored: Task & { children?: unknown } = useMainStore.getState().tasks.find((t) => t.id === id) ?? task(id);
  const { children: _children, ...row } = stored;
  return row;
}

const entry = (id: number, taskId: number, minutes: number): TimeEntry =>
  makeEntry({
    id,
    task_id: taskId,
    ended_at: `2026-06-15 ${String(9 + Math.floor(minutes / 60)).padStart(2, '0')}:${String(minutes % 60).padStart(2, '0')}:00`,
    updated_at: '2026-06-15 10:00:00',
  });

let bridge: FakeBridge;
let uninstall: () => void;
let confirmAnswer: boolean;
let windowAnswer: Answer;

beforeEach(() => {
  confirmAnswer = true;
  windowAnswer = { value: null };
  bridge = new FakeBridge(
    contractResponder(
      {
        // The core answers a field write with the row as stored.
        rename_task: ({ taskId, text }) => ({ ...shownRow(taskId), text }),
        // The core's bound of an estimate: 0 to 10,000 hours.
        set_task_estimate: ({ taskId, minutes }) => {
          if (minutes < 0 || minutes > 600000)
            throw new CommandError('invalid', 'The estimate was not stored: it must be from 0 to 10,000 hours.');
          return { ...shownRow(taskId), time_estimate_in_minutes: minutes };
        },
        set_task_completed: ({ taskId, completed }) => ({ ...shownRow(taskId), is_completed: completed }),
        set_task_blocked: ({ taskId, blocked }) => ({ ...shownRow(taskId), is_blocked: blocked }),
        js_delete_task: () => null,
        js_create_sub_task: ({ parentId }) => task(99, { parent_task_id: parentId, text: '' }),
        // The core closes whatever runs as it starts a task.
        start_task: ({ taskId }) => {
          const before = useTracking.getState().sprint ?? sprint;
          const after = { ...sprint, active_task_id: taskId, active_task_started_at: '2026-06-15 10:00:00' };
          return [{ before, after, closed: trackedTaskId(before) === null ? null : entry(501, before.active_task_id!, 30) }];
        },
        stop_tracking: ({ taskId, startedAt }) => ({
          before: { ...sprint, active_task_id: taskId, active_task_started_at: startedAt },
          after: sprint,
          closed: entry(500, 1, 30),
        }),
      },
      (slot) => {
        if (slot === 'storeGet') return { value: null };
        if (slot === 'confirm') return { value: confirmAnswer };
        if (slot === 'createWindow') return windowAnswer;
        if (slot === 'focusWindow') return { value: null };
        return undefined;
      },
    ),
  );
  uninstall = installFakeChannel(bridge);
  useMainStore.setState({ ...initialMainState, sprint });
  useTracking.setState({ sprint: null });
});

afterEach(() => uninstall());

// The fake bridge answers a call a turn after it is made, and the channel comes up a turn after
// it is installed, so one turn can end before an answer lands (and it then lands in the next
// test). Ten turns outlast every chain of calls a row makes.
const settle = () =>
  act(async () => {
    for (let turn = 0; turn < 10; turn++) await new Promise((resolve) => setTimeout(resolve, 0));
  });

function renderRow(node: TaskNode, preferences = { ...DEFAULT_SETTINGS }) {
  useMainStore.setState({ tasks: [node] });
  const view = render(
    <AccentColorProvider>
      <TaskRow task={node} preferences={preferences} index={node.order} />
    </AccentColorProvider>,
  );
  return view;
}

const sent = (command: string) =>
  bridge
    .callsTo('invoke')
    .filter(([, name]) => name === command)
    .map(([, , args]) => JSON.parse(args as string));

async function openMenu(node: Task) {
  fireEvent.click(screen.getByRole('button', { name: `Actions for ${node.text}` }));
  await settle();
  return screen.getByRole('menu');
}

const menuItems = () => screen.getAllByRole('menuitem').map((item) => item.textContent);

const emitted = () => bridge.callsTo('emitEvent').map(([name, payload]) => [name, JSON.parse(payload as string)]);

describe('the name editor', () => {
  it('opens with its id, placeholder and the name, focused and selected', async () => {
    const node = task(7, { text: 'Write notes' });
    renderRow(node);
    fireEvent.click(screen.getByRole('button', { name: 'Write notes' }));
    await settle();
    const input = document.getElementById('task-name-edit-7') as HTMLInputElement;
    expect(input.placeholder).toBe('000-00-0000');
    expect(input.value).toBe('Write notes');
    expect(document.activeElement).toBe(input);
    expect([input.selectionStart, input.selectionEnd]).toEqual([0, 'Write notes'.length]);
  });

  it('saves with Enter, an empty name included, and closes', async () => {
    const node = task(7, { text: 'Write notes' });
    renderRow(node);
    act(() => useMainStore.getState().setEditingTask(7, 'text'));
    const input = document.getElementById('task-name-edit-7') as HTMLInputElement;
    fireEvent.change(input, { target: { value: '' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await settle();
    expect(useMainStore.getState().tasks[0].text).toBe('');
    expect(useMainStore.getState().editingTask).toBeNull();
    expect(sent('rename_task')).toEqual([{ taskId: 7, text: '', expectedText: null }]);
    // Once stored, the task's window hears of the new name.
    await vi.waitFor(() => expect(emitted()).toEqual([['task:update', { task: { ...node, text: '' } }]]));
  });

  it('cancels back to the task name without writing', async () => {
    const node = task(7, { text: 'Write notes' });
    renderRow(node);
    act(() => useMainStore.getState().setEditingTask(7, 'text'));
    fireEvent.change(document.getElementById('task-name-edit-7')!, { target: { value: 'Other' } });
    fireEvent.click(screen.getByRole('button', { name: 'Cancel renaming' }));
    await settle();
    expect(useMainStore.getState().editingTask).toBeNull();
    act(() => useMainStore.getState().setEditingTask(7, 'text'));
    expect((document.getElementById('task-name-edit-7') as HTMLInputElement).value).toBe('Write notes');
    expect(sent('rename_task')).toEqual([]);
    expect(sent('set_task_estimate')).toEqual([]);
  });

  it.each([
    ['Escape', (input: HTMLElement) => fireEvent.keyDown(input, { key: 'Escape' })],
    ['the cross', () => fireEvent.click(screen.getByRole('button', { name: 'Cancel renaming' }))],
    ['Enter', (input: HTMLElement) => fireEvent.keyDown(input, { key: 'Enter' })],
  ])('closed by %s, it hands the focus back to the name', async (_how, close) => {
    renderRow(task(7, { text: 'Write notes' }));
    fireEvent.click(screen.getByRole('button', { name: 'Write notes' }));
    await settle();
    close(document.getElementById('task-name-edit-7')!);
    await settle();
    expect(document.getElementById('task-name-edit-7')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Write notes' }));
  });

  it('Escape puts back the stored name, writes nothing and stops there', async () => {
    renderRow(task(7, { text: 'Write notes' }));
    const outer = vi.fn();
    document.addEventListener('keydown', outer);
    act(() => useMainStore.getState().setEditingTask(7, 'text'));
    fireEvent.change(document.getElementById('task-name-edit-7')!, { target: { value: 'Other' } });
    fireEvent.keyDown(document.getElementById('task-name-edit-7')!, { key: 'Escape' });
    await settle();
    document.removeEventListener('keydown', outer);
    expect(outer).not.toHaveBeenCalled();
    expect(useMainStore.getState().editingTask).toBeNull();
    act(() => useMainStore.getState().setEditingTask(7, 'text'));
    expect((document.getElementById('task-name-edit-7') as HTMLInputElement).value).toBe('Write notes');
    expect(sent('js_update_task')).toEqual([]);
  });

  it('says that pressing the name renames, without repeating the name', () => {
    renderRow(task(7, { text: 'Write notes' }));
    const name = screen.getByRole('button', { name: 'Write notes' });
    expect(document.getElementById(name.getAttribute('aria-describedby')!)?.textContent).toBe('Press to rename');
  });

  it('keeps unsaved text when another editor takes over, and shows it again', async () => {
    renderRow(task(7, { text: 'Write notes' }));
    act(() => useMainStore.getState().setEditingTask(7, 'text'));
    fireEvent.change(document.getElementById('task-name-edit-7')!, { target: { value: 'Half typed' } });
    act(() => useMainStore.getState().setEditingTask(8, 'text'));
    expect(document.getElementById('task-name-edit-7')).toBeNull();
    act(() => useMainStore.getState().setEditingTask(7, 'text'));
    expect((document.getElementById('task-name-edit-7') as HTMLInputElement).value).toBe('Half typed');
  });
});

describe('the estimate', () => {
  it.each([
    ['1.5', 90],
    ['0.25', 15],
    ['0.3', 18],
  ])('typing %s hours stores %s minutes', async (typed, minutes) => {
    const node = task(7, { time_estimate_in_minutes: 60 });
    renderRow(node);
    fireEvent.click(screen.getByRole('button', { name: /Edit the estimate/ }));
    await settle();
    const input = screen.getByRole('spinbutton', { name: 'Estimate in hours' }) as HTMLInputElement;
    expect(document.activeElement).toBe(input);
    expect(input.value).toBe('1');
    expect([input.min, input.step]).toEqual(['0', '0.5']);
    fireEvent.change(input, { target: { value: typed } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await settle();
    expect(useMainStore.getState().tasks[0].time_estimate_in_minutes).toBe(minutes);
    expect(sent('set_task_estimate')).toEqual([{ taskId: 7, minutes, expectedMinutes: null }]);
    expect(useMainStore.getState().editingTask).toBeNull();
  });

  it('leaves the estimate as it was for something that is not a number, and closes', async () => {
    renderRow(task(7, { time_estimate_in_minutes: 60 }));
    act(() => useMainStore.getState().setEditingTask(7, 'time'));
    const input = screen.getByRole('spinbutton', { name: 'Estimate in hours' });
    fireEvent.change(input, { target: { value: '' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await settle();
    expect(useMainStore.getState().tasks[0].time_estimate_in_minutes).toBe(60);
    expect(useMainStore.getState().editingTask).toBeNull();
    expect(sent('rename_task')).toEqual([]);
    expect(sent('set_task_estimate')).toEqual([]);
  });

  it('Escape after a refused estimate closes the editor and its notice; the stored hours come back', async () => {
    renderRow(task(7, { time_estimate_in_minutes: 90 }));
    fireEvent.click(screen.getByRole('button', { name: /Edit the estimate/ }));
    await settle();
    const input = screen.getByRole('spinbutton', { name: 'Estimate in hours' });
    fireEvent.change(input, { target: { value: '-3' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await settle();
    const boundNotices = () =>
      useNotices.getState().notices.filter((notice) => notice.kind === 'alert' && notice.text.includes('estimate was not stored'));
    expect(boundNotices()).toHaveLength(1);
    fireEvent.keyDown(screen.getByRole('spinbutton', { name: 'Estimate in hours' }), { key: 'Escape' });
    await settle();
    expect(boundNotices()).toEqual([]);
    expect(useMainStore.getState().editingTask).toBeNull();
    const button = screen.getByRole('button', { name: /Edit the estimate/ });
    expect(document.activeElement).toBe(button);
    fireEvent.click(button);
    await settle();
    expect((screen.getByRole('spinbutton', { name: 'Estimate in hours' }) as HTMLInputElement).value).toBe('1.5');
    expect(sent('js_update_task')).toEqual([]);
  });

  it('Enter hands the focus back to the time button', async () => {
    renderRow(task(7, { time_estimate_in_minutes: 60 }));
    fireEvent.click(screen.getByRole('button', { name: /Edit the estimate/ }));
    await settle();
    const input = screen.getByRole('spinbutton', { name: 'Estimate in hours' });
    fireEvent.change(input, { target: { value: '2' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await settle();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: /Edit the estimate/ }));
  });

  it.each([
    [0, [45], '0.75/0', '0%', '45 minutes'],
    [90, [30], '0.50/1.5', '34%', '30 minutes'],
    [60, [], '0/1', '0%', '0 minutes'],
  ])('estimate %s with entries %j shows %s and %s', (estimate, minutes, figures, percent, tooltip) => {
    useMainStore.setState({ timeEntries: minutes.map((m, i) => entry(i + 1, 7, m)) });
    renderRow(task(7, { time_estimate_in_minutes: estimate }));
    const button = screen.getByRole('button', { name: /Edit the estimate/ });
    expect(button.textContent).toBe(`${figures}${percent}`);
    expect(button.title).toBe(tooltip);
  });

  it('counts the sub-tasks of a parent', () => {
    useMainStore.setState({ timeEntries: [entry(1, 7, 30), entry(2, 8, 60), entry(3, 9, 15)] });
    renderRow({ ...task(7, { time_estimate_in_minutes: 60 }), children: [task(8, { parent_task_id: 7 })] });
    expect(screen.getByRole('button', { name: /Edit the estimate/ }).textContent).toBe('1.50/1150%');
  });
});

describe('badges', () => {
  it.each([
    [{ is_completed: true, is_blocked: true }, ['Completed']],
    [{ is_completed: true }, ['Completed']],
    [{ is_blocked: true }, ['Blocked']],
    [{}, []],
  ])('%j shows %j', (flags, badges) => {
    renderRow(task(7, flags));
    expect(screen.queryAllByRole('img').map((badge) => badge.getAttribute('aria-label'))).toEqual(badges);
    for (const badge of screen.queryAllByRole('img')) expect(badge.className).toContain('animate-grow-in');
  });
});

describe('the row menu', () => {
  it('offers a top-level task its items in order', async () => {
    const node = task(7);
    renderRow(node);
    await openMenu(node);
    expect(menuItems().slice(0, 5)).toEqual(['Add Subtask', 'Mark as complete', 'Mark as blocked', 'Delete task', 'Time entries']);
  });

  it('offers a completed, blocked sub-task no sub-task and the undo wordings', async () => {
    const node = task(8, { parent_task_id: 7, is_completed: true, is_blocked: true });
    renderRow(node);
    await openMenu(node);
    expect(menuItems().slice(0, 4)).toEqual(['Mark as incomplete', 'Mark as unblocked', 'Delete task', 'Time entries']);
  });

  it.each([
    [3, 'top-full'],
    [4, 'bottom-full'],
    [9, 'bottom-full'],
  ])('with order %s opens with %s', async (order, placement) => {
    const node = task(7, { order });
    renderRow(node);
    const menu = await openMenu(node);
    expect(menu.className.split(' ')).toContain(placement);
    expect(menu.className).toContain('dark:bg-neutral-700');
  });

  it.each([
    ['with sub-tasks', [task(8, { parent_task_id: 7 }), task(9, { parent_task_id: 7, order: 1 })], "Are you sure you wish to delete this task and all it's subtasks?"],
    ['without sub-tasks', [], 'Are you sure you wish to delete this task?'],
  ])('asks before deleting a task %s, and deletes on Ok', async (_case, children, question) => {
    const node: TaskNode = { ...task(7), children };
    renderRow(node);
    await openMenu(node);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete task' }));
    // The question waits for the bundle's answer, the delete for the question's, and the rows
    // that go are read once more (for Undo) before the delete is sent: more turns than two.
    await vi.waitFor(() => expect(sent('js_delete_task')).toEqual([{ task: node }]));
    expect(bridge.callsTo('confirm').map((call) => call.slice(1))).toEqual([['Quenlark', question, 'Ok', 'Cancel']]);
    expect(useMainStore.getState().tasks).toEqual([]);
    await vi.waitFor(() => expect(emitted()).toEqual([['task:remove', { taskIds: [7, ...children.map((child) => child.id)] }]]));
  });

  it('keeps the task when the question is cancelled', async () => {
    confirmAnswer = false;
    const node = task(7);
    renderRow(node);
    await openMenu(node);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Delete task' }));
    await settle();
    await settle();
    expect(useMainStore.getState().tasks).toHaveLength(1);
    expect(sent('js_delete_task')).toEqual([]);
  });

  it('opens the task window, and brings it forward when it is open already', async () => {
    const node = task(12, { text: 'Review' });
    renderRow(node);
    await openMenu(node);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Time entries' }));
    await settle();
    expect(bridge.callsTo('createWindow').map((call) => call.slice(1))).toEqual([['Task12', '/task?id=12', 'Review', 450, 600, true]]);
    expect(bridge.callsTo('focusWindow')).toEqual([]);

    windowAnswer = { error: 'a window labelled `Task12` is already open' };
    await openMenu(node);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Time entries' }));
    await settle();
    await settle();
    expect(bridge.callsTo('focusWindow').map((call) => call.slice(1))).toEqual([['Task12']]);
  });

  it('adds a sub-task last under the task, with its name editor open', async () => {
    const node: TaskNode = { ...task(7), children: [task(8, { parent_task_id: 7 })] };
    renderRow(node);
    await openMenu(node);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Add Subtask' }));
    await settle();
    await settle();
    expect(sent('js_create_sub_task')).toEqual([{ selectedSprintId: 3, parentId: 7 }]);
    expect(useMainStore.getState().tasks[0].children?.map((child) => child.id)).toEqual([8, 99]);
    expect(useMainStore.getState().editingTask).toEqual({ id: 99, key: 'text' });
  });
});

describe('the start/stop toggle', () => {
  const tracking = (taskId: number): Sprint => ({ ...sprint, active_task_id: taskId, active_task_started_at: '2026-06-15 09:00:00' });

  it('starts a task while another of the sprint is active, the other closed by the same write', async () => {
    const other = task(5);
    useMainStore.setState({ activeTask: other, sprint: tracking(5) });
    useTracking.setState({ sprint: tracking(5) });
    const node = task(7);
    useMainStore.setState({ tasks: [other, node] });
    render(
      <AccentColorProvider>
        <TaskRow task={node} preferences={{ ...DEFAULT_SETTINGS }} index={node.order} />
      </AccentColorProvider>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Start tracking Task 7' }));
    expect(useMainStore.getState().activeTask?.id).toBe(7);
    await vi.waitFor(() => expect(useMainStore.getState().sprint?.active_task_id).toBe(7));
    expect(sent('start_task')).toEqual([{ taskId: 7 }]);
    expect(useMainStore.getState().timeEntries.map((e) => e.id)).toEqual([501]);
    expect(useTracking.getState().sprint?.active_task_id).toBe(7);
    expect(screen.getByRole('button', { name: 'Stop tracking Task 7' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('stops the active task and keeps the closed entry', async () => {
    const node = task(7);
    useMainStore.setState({ activeTask: node, sprint: tracking(7) });
    useTracking.setState({ sprint: tracking(7) });
    renderRow(node);
    fireEvent.click(screen.getByRole('button', { name: 'Stop tracking Task 7' }));
    expect(useMainStore.getState().activeTask).toBeNull();
    await vi.waitFor(() => expect(useMainStore.getState().timeEntries.map((e) => e.id)).toEqual([500]));
    expect(sent('stop_tracking')).toEqual([{ taskId: 7, startedAt: '2026-06-15 09:00:00' }]);
    expect(useTracking.getState().sprint).toBeNull();
  });

  it.each([
    [true, ['data-pulse', 'group-hover:animate-spin', 'hover:scale-110']],
    [false, []],
  ])('with animations %s the pause symbol carries %j', async (animated, classes) => {
    const node = task(7);
    useMainStore.setState({ activeTask: node });
    renderRow(node, { ...DEFAULT_SETTINGS, showAnimations: animated });
    await settle();
    const button = screen.getByRole('button', { name: 'Stop tracking Task 7' });
    const drawn = button.outerHTML;
    for (const cls of ['data-pulse', 'group-hover:animate-spin', 'hover:scale-110']) {
      expect(drawn.includes(cls)).toBe(classes.includes(cls));
    }
    // filled with the accent (blue unless a stored accent says otherwise)
    expect(button.querySelector('svg')!.getAttribute('class')).toContain('fill-blue-600');
  });
});

describe('compact rows', () => {
  it.each([
    [true, 'text-xs'],
    [false, 'text-base'],
  ])('compactMode %s draws %s', (compactMode, cls) => {
    const { container } = renderRow(task(7), { ...DEFAULT_SETTINGS, compactMode });
    expect(container.querySelector('[data-id="7"]')!.className).toContain(cls);
  });
});

vi.setConfig({ testTimeout: 15000 });
