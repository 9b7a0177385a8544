import { act, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AccentColorProvider } from '../../components/AccentColorProvider';
import type { Sprint, Task } from '../../lib/records';
import { FakeBridge, commandResponder, installFakeChannel } from '../../test/fakeBridge';
import { MainPage } from './MainPage';

const sprint = (id: number): Sprint => ({
  id,
  is_current: true,
  active_task_id: null,
  active_task_started_at: null,
  active_task_note: null,
  created_at: '2024-03-01 09:00:00',
  updated_at: '2024-03-01 09:00:00',
});

const task = (id: number, sprintId: number, text: string, order: number, parent: number | null = null): Task => ({
  id,
  sprint_id: sprintId,
  parent_task_id: parent,
  text,
  order,
  is_completed: false,
  is_blocked: false,
  time_spent_in_minutes: 0,
  time_estimate_in_minutes: 60,
  created_at: '2024-03-01 09:00:00',
  updated_at: '2024-03-01 09:00:00',
});

const tasksBySprint: Record<number, Task[]> = {
  4: [task(11, 4, 'Write release notes', 1), task(12, 4, 'Plan the demo', 0), task(13, 4, 'Book the room', 0, 12)],
  7: [task(21, 7, 'Imported from the clipboard', 0)],
};

let bridge: FakeBridge;
let uninstall: () => void;

beforeEach(() => {
  bridge = new FakeBridge(
    commandResponder(
      {
        js_get_latest_sprint: () => sprint(4),
        get_sprint: ({ sprintId }) => {
          if (!((sprintId as number) in tasksBySprint)) throw new Error('Error getting sprint');
          return sprint(sprintId as number);
        },
        js_get_tasks: ({ sprintId }) => tasksBySprint[sprintId as number] ?? [],
      },
      (slot) => (slot === 'storeGet' ? { value: null } : slot === 'platform' ? { value: 'linux' } : undefined),
    ),
  );
  uninstall = installFakeChannel(bridge);
});

afterEach(() => uninstall());

async function renderReadyPage() {
  render(
    <AccentColorProvider>
      <MainPage />
    </AccentColorProvider>,
  );
  await vi.waitFor(() => expect(window.__quenlarkReady).toBe(true));
  await screen.findByText('Sprint #4');
}

async function deliver(name: string, payload: unknown) {
  await act(async () => {
    bridge.deliver(name, payload);
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

const commandsCalled = () => bridge.callsTo('invoke').map(([, command, argsJson]) => `${command} ${argsJson}`);
const taskTexts = () =>
  within(screen.getByRole('list', { name: 'Tasks of the sprint' }))
    .getAllByRole('listitem')
    .map((item) => item.firstChild?.textContent);

describe('MainPage', () => {
  it('shows the latest sprint with its tasks in order, sub-tasks under their parent', async () => {
    await renderReadyPage();
    expect(screen.getByTestId('task-count').textContent).toBe('3 tasks');
    expect(taskTexts()).toEqual(['Plan the demo', 'Book the room', 'Write release notes']);
    expect(screen.getByRole('list', { name: 'Sub-tasks of Plan the demo' }).textContent).toBe('Book the room');
    expect(commandsCalled()).toEqual(['js_get_latest_sprint {}', 'js_get_tasks {"sprintId":4}']);
  });

  it('keeps its header a drag region', async () => {
    await renderReadyPage();
    expect(screen.getByRole('banner').hasAttribute('data-drag-region')).toBe(true);
    expect(within(screen.getByRole('banner')).getByRole('heading', { level: 1 }).textContent).toBe('Quenlark');
  });

  it('loads the sprint named by "sprint:load"', async () => {
    await renderReadyPage();
    await deliver('sprint:load', { sprintId: 7 });
    await screen.findByText('Sprint #7');
    expect(screen.getByTestId('task-count').textContent).toBe('1 task');
    expect(taskTexts()).toEqual(['Imported from the clipboard']);
    expect(commandsCalled().slice(2)).toEqual(['get_sprint {"sprintId":7}', 'js_get_tasks {"sprintId":7}']);
  });

  it.each([
    ['a zero id', { sprintId: 0 }],
    ['no id', {}],
    ['no payload', null],
  ])('loads the latest sprint on "sprint:load" with %s', async (_case, payload) => {
    await renderReadyPage();
    await deliver('sprint:load', payload);
    await vi.waitFor(() =>
      expect(commandsCalled().slice(2)).toEqual(['js_get_latest_sprint {}', 'js_get_tasks {"sprintId":4}']),
    );
  });

  it('records the events it receives for inspection, in order', async () => {
    await renderReadyPage();
    await deliver('task:find', null);
    await deliver('sprint:load', { sprintId: 7 });
    await deliver('task:new', null);
    await deliver('app:reload', null); // not one this placeholder listens to

    expect(window.__quenlarkEvents).toEqual([
      { name: 'task:find', payload: null },
      { name: 'sprint:load', payload: { sprintId: 7 } },
      { name: 'task:new', payload: null },
    ]);
    const shown = within(screen.getByRole('list', { name: 'Events received' })).getAllByRole('listitem');
    expect(shown.map((item) => item.textContent)).toEqual([
      'task:find no payload',
      'sprint:load {"sprintId":7}',
      'task:new no payload',
    ]);
  });

  it('keeps the sprint on display when a load fails, and says why on the console', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    await renderReadyPage();
    await deliver('sprint:load', { sprintId: 99 });
    await vi.waitFor(() => expect(consoleError).toHaveBeenCalledWith(expect.any(String), 'Error getting sprint'));
    expect(screen.getByText('Sprint #4')).toBeTruthy();
    expect(screen.getByTestId('task-count').textContent).toBe('3 tasks');
  });
});
