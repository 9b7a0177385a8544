import { act, fireEvent, render, screen } from '@testing-library/react';
import { Profiler } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CommandError } from '../../shared/bridge/commandError';
import type { Sprint, Task, TimeEntry } from '../../shared/bridge/records';
import { defaultSettings } from '../../shared/settings/settings';
import { parseStored } from '../../shared/time/stored';
import { useMainSettings } from '../../shared/settings/mainSettings';
import { storedCopies } from '../taskList/storedCopies';
import { useNotices } from '../../shared/notices/notices';
import { initialMainState, useMainStore } from '../taskList/mainStore';
import { FakeBridge, contractResponder, installFakeChannel, type CommandHandlers } from '../../test/fakeBridge';
import { AccentColorProvider } from '../../shared/ui/AccentColorProvider';
import { ActiveTaskBar } from './ActiveTaskBar';
import { StopButton } from './activeTaskBar/StopButton';
import { ACCENT_STYLES } from '../../shared/ui/accentStyles';
import { useTracking } from './trackingStore';
import { makeEntry, makeSprint, makeTask } from '../../test/records';
import { timerHandlers, type TimerData } from '../../test/timerCore';

/** The sprint on display, tracking the task (the usual case: the two are one sprint). */
function showSprint(shown: Sprint | null) {
  // The database holds what the page was shown.
  if (shown) db.sprints = [shown];
  useMainStore.setState({ sprint: shown });
  useTracking.setState({ sprint: shown });
}

const NOW = '2026-06-15 10:00:00';

const task: Task = makeTask({ id: 7, text: 'Write the release notes', time_estimate_in_minutes: 60 });

const sprint = (fields: Partial<Sprint> = {}): Sprint =>
  makeSprint({ active_task_id: 7, active_task_started_at: '2026-06-15 09:59:31', active_task_note: 'Chapter two', ...fields });

const closedEntry: TimeEntry = makeEntry({ id: 40, task_id: 7, note: 'Chapter two', created_at: '2026-06-15 09:59:31', ended_at: NOW });

let bridge: FakeBridge;
let uninstall: () => void;
let handlers: CommandHandlers;
let db: TimerData;

beforeEach(() => {
  vi.useFakeTimers({ now: parseStored(NOW), toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date', 'requestAnimationFrame', 'cancelAnimationFrame'] });
  // The stored timer, as the core keeps it: each write names it and is answered from it.
  db = { sprints: [sprint()], tasks: [task], entries: [] };
  const core = timerHandlers(() => db, { now: () => NOW });
  handlers = {
    set_tracking_note: core.set_tracking_note,
    move_tracking_start: core.move_tracking_start,
    stop_tracking: (args) => ({ ...core.stop_tracking!(args), closed: closedEntry }),
  };
  bridge = new FakeBridge(
    contractResponder(
      {
        set_tracking_note: (args) => handlers.set_tracking_note!(args),
        move_tracking_start: (args) => handlers.move_tracking_start!(args),
        stop_tracking: (args) => handlers.stop_tracking!(args),
      },
      (slot) => (slot === 'storeGet' ? { value: null } : undefined),
    ),
  );
  uninstall = installFakeChannel(bridge);
  useMainStore.setState({ ...initialMainState, sprint: sprint(), activeTask: task });
  // As after the page's load: the sprint shown is the sprint stored.
  storedCopies.rememberSprint(sprint());
  useTracking.setState({ sprint: sprint() });
  useMainSettings.setState({ settings: defaultSettings() });
});

afterEach(() => {
  uninstall();
  vi.useRealTimers();
});

/** Lets the fake channel connect and answer. */
const settle = () =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(0);
  });

async function mount() {
  const view = render(
    <AccentColorProvider>
      <ActiveTaskBar />
    </AccentColorProvider>,
  );
  await settle();
  return view;
}

const elapsed = () => screen.getByTestId('elapsed-time').textContent;

/** The arguments of every call of one command, decoded. */
function callsOf(command: string): Record<string, unknown>[] {
  return bridge
    .callsTo('invoke')
    .filter(([, name]) => name === command)
    .map(([, , args]) => JSON.parse(args as string) as Record<string, unknown>);
}

async function choose(label: string) {
  fireEvent.click(screen.getByRole('button', { name: 'Adjust the tracked time' }));
  await settle();
  fireEvent.click(screen.getByRole('menuitem', { name: label }));
  await settle();
}

describe('ActiveTaskBar', () => {
  it('is not drawn while no task is tracked', async () => {
    useMainStore.setState({ activeTask: null });
    await mount();
    expect(screen.queryByTestId('active-task-bar')).toBeNull();
  });

  it('shows the task, its note and the running time, redrawn every second', async () => {
    await mount();
    expect(screen.getByTestId('active-task-name').textContent).toBe('Write the release notes');
    expect(screen.getByRole('button', { name: /Chapter two/ }).textContent).toBe('Chapter two');
    expect(elapsed()).toBe('29s');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect(elapsed()).toBe('1m');
  });

  it.each([
    ['an empty note', { active_task_note: '' }, 'Set a note...'],
    ['no note', { active_task_note: null }, 'Set a note...'],
  ])('offers to set a note for %s', async (_, fields, text) => {
    showSprint(sprint(fields));
    await mount();
    expect(screen.getByRole('button', { name: 'Set a note' }).textContent).toBe(text);
  });

  it('renders nothing on the ticks that would draw the same running time', async () => {
    const commits: number[] = [];
    render(
      <Profiler id="bar" onRender={() => commits.push(Date.now())}>
        <AccentColorProvider>
          <ActiveTaskBar />
        </AccentColorProvider>
      </Profiler>,
    );
    await settle();
    // Second by second, each in its own act: one act over a minute would batch its renders.
    const pass = async (ms: number) => {
      commits.length = 0;
      for (let passed = 0; passed < ms; passed += 1000) {
        await act(async () => {
          await vi.advanceTimersByTimeAsync(1000);
        });
      }
      return commits.length;
    };
    expect(elapsed()).toBe('29s');
    expect(await pass(1000)).toBeGreaterThan(0);
    expect(elapsed()).toBe('1m');
    // 10:00:01 to 10:01:00: still a minute. At most one render in the whole minute (React may
    // render once to find a state unchanged), where a draw every second made 59.
    expect(await pass(59_000)).toBeLessThanOrEqual(1);
    expect(elapsed()).toBe('1m');
    expect(await pass(1000)).toBeGreaterThan(0);
    expect(elapsed()).toBe('2m');
  });

  it('shows a start still on its way as starting, not as an error, with no running time', async () => {
    showSprint(null);
    await mount();
    expect(screen.getByRole('status').textContent).toBe('Starting…');
    expect(screen.queryByText('ERROR: NO SPRINT SET')).toBeNull();
    expect(elapsed()).toBe('');
  });

  it('shows a switch to another task as starting until the sprint names it, not the old task\'s time', async () => {
    showSprint(sprint({ active_task_id: 99 }));
    await mount();
    expect(screen.getByRole('status').textContent).toBe('Starting…');
    expect(elapsed()).toBe('');
  });

  describe('note editor', () => {
    it('opens empty after the page starts, focused, and Enter saves the typed text on the sprint', async () => {
      await mount();
      fireEvent.click(screen.getByRole('button', { name: /Chapter two/ }));
      const input = screen.getByRole('textbox', { name: 'Note' }) as HTMLInputElement;
      expect(input.value).toBe('');
      expect(input.placeholder).toBe('Note...');
      expect(document.activeElement).toBe(input);
      fireEvent.change(input, { target: { value: 'Chapter three' } });
      fireEvent.keyDown(input, { key: 'Enter' });
      expect(useMainStore.getState().sprint?.active_task_note).toBe('Chapter three');
      await settle();
      expect(callsOf('set_tracking_note')).toEqual([{ taskId: 7, startedAt: '2026-06-15 09:59:31', oldNote: 'Chapter two', note: 'Chapter three' }]);
      expect(screen.queryByRole('textbox')).toBeNull();
      expect(screen.getByRole('button', { name: /Chapter three/ })).toBeTruthy();
    });

    it('saves an empty text too', async () => {
      await mount();
      fireEvent.click(screen.getByRole('button', { name: /Chapter two/ }));
      fireEvent.keyDown(screen.getByRole('textbox', { name: 'Note' }), { key: 'Enter' });
      await settle();
      expect(callsOf('set_tracking_note')).toEqual([{ taskId: 7, startedAt: '2026-06-15 09:59:31', oldNote: 'Chapter two', note: '' }]);
    });

    it('selects the whole text when it gains the focus; other keys only edit', async () => {
      await mount();
      fireEvent.click(screen.getByRole('button', { name: /Chapter two/ }));
      const input = screen.getByRole('textbox', { name: 'Note' }) as HTMLInputElement;
      fireEvent.change(input, { target: { value: 'draft' } });
      fireEvent.keyDown(input, { key: 'ArrowLeft' });
      input.blur();
      input.focus();
      expect([input.selectionStart, input.selectionEnd]).toEqual([0, 5]);
      expect(callsOf('set_tracking_note')).toEqual([]);
      expect(callsOf('move_tracking_start')).toEqual([]);
      expect(screen.getByRole('textbox', { name: 'Note' })).toBe(input);
    });

    it('Escape cancels: the stored note comes back, nothing is sent, the focus returns to the note', async () => {
      await mount();
      fireEvent.click(screen.getByRole('button', { name: /Chapter two/ }));
      const input = screen.getByRole('textbox', { name: 'Note' });
      fireEvent.change(input, { target: { value: 'never mind' } });
      fireEvent.keyDown(input, { key: 'Escape' });
      await settle();
      expect(screen.queryByRole('textbox')).toBeNull();
      expect(callsOf('set_tracking_note')).toEqual([]);
      expect(callsOf('move_tracking_start')).toEqual([]);
      const note = screen.getByRole('button', { name: /Chapter two/ });
      expect(document.activeElement).toBe(note);
      fireEvent.click(note);
      expect((screen.getByRole('textbox', { name: 'Note' }) as HTMLInputElement).value).toBe('Chapter two');
    });

    it('"Cancel edit" closes it and the next opening shows the sprint\'s note', async () => {
      await mount();
      fireEvent.click(screen.getByRole('button', { name: /Chapter two/ }));
      fireEvent.change(screen.getByRole('textbox', { name: 'Note' }), { target: { value: 'never mind' } });
      const cancel = screen.getByRole('button', { name: 'Cancel edit' });
      expect(cancel.getAttribute('title')).toBe('Cancel edit');
      fireEvent.click(cancel);
      expect(screen.queryByRole('textbox')).toBeNull();
      expect(useMainStore.getState().sprint?.active_task_note).toBe('Chapter two');
      fireEvent.click(screen.getByRole('button', { name: /Chapter two/ }));
      expect((screen.getByRole('textbox', { name: 'Note' }) as HTMLInputElement).value).toBe('Chapter two');
    });

    it('stays open with the typed text when the save fails, the stored note shown again', async () => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => {});
      handlers.set_tracking_note = () => {
        throw new CommandError('busy', 'The note was not saved: database is locked');
      };
      await mount();
      fireEvent.click(screen.getByRole('button', { name: /Chapter two/ }));
      fireEvent.change(screen.getByRole('textbox', { name: 'Note' }), { target: { value: 'kept' } });
      fireEvent.keyDown(screen.getByRole('textbox', { name: 'Note' }), { key: 'Enter' });
      await settle();
      expect((screen.getByRole('textbox', { name: 'Note' }) as HTMLInputElement).value).toBe('kept');
      expect(useMainStore.getState().sprint?.active_task_note).toBe('Chapter two');
      expect(error).toHaveBeenCalled();
    });
  });

  describe('start adjustments', () => {
    it('lists the four items in order', async () => {
      await mount();
      fireEvent.click(screen.getByRole('button', { name: 'Adjust the tracked time' }));
      await settle();
      expect(screen.getAllByRole('menuitem').map((item) => item.textContent)).toEqual([
        'Add 15 minutes',
        'Add 5 minutes',
        'Remove 5 minutes',
        'Remove 15 minutes',
      ]);
    });

    it('"Add 15 minutes" moves the start 15 minutes earlier, naming the timer it moves', async () => {
      await mount();
      await choose('Add 15 minutes');
      const moved = sprint({ active_task_started_at: '2026-06-15 09:44:31' });
      expect(useMainStore.getState().sprint).toEqual(moved);
      expect(callsOf('move_tracking_start')).toEqual([{ taskId: 7, startedAt: '2026-06-15 09:59:31', newStart: '2026-06-15 09:44:31' }]);
      expect(elapsed()).toBe('15m');
    });

    it('"Add 15 minutes" that meets the previous entry says how much it added; a full one says nothing', async () => {
      // The previous entry ended five minutes before the start (09:54:31 UTC, 10:54 in London's summer).
      useMainStore.setState({ timeEntries: [makeEntry({ id: 41, task_id: 7, created_at: '2026-06-15 09:00:00', ended_at: '2026-06-15 09:54:31' })] });
      await mount();
      await choose('Add 15 minutes');
      expect(useTracking.getState().sprint?.active_task_started_at).toBe('2026-06-15 09:54:31');
      expect(useNotices.getState().notices.map((n) => n.text)).toEqual(['Added 5 minutes: the previous entry ends at 10:54 AM London time.']);
      useNotices.getState().clear();
      useMainStore.setState({ timeEntries: [] });
      await choose('Add 5 minutes');
      expect(useNotices.getState().notices).toEqual([]);
    });

    it('"Remove 15 minutes" on a task started 5 minutes ago sets the start to now: 0s', async () => {
      showSprint(sprint({ active_task_started_at: '2026-06-15 09:55:00' }));
      await mount();
      await choose('Remove 15 minutes');
      expect(useMainStore.getState().sprint?.active_task_started_at).toBe(NOW);
      expect(elapsed()).toBe('0s');
    });

    it('"Add 5 minutes" twice on a task started 2 minutes ago shows 12m', async () => {
      showSprint(sprint({ active_task_started_at: '2026-06-15 09:58:00' }));
      await mount();
      await choose('Add 5 minutes');
      await choose('Add 5 minutes');
      expect(elapsed()).toBe('12m');
      expect(callsOf('move_tracking_start').map((args) => args.startedAt)).toEqual(['2026-06-15 09:58:00', '2026-06-15 09:53:00']);
    });

    it('does nothing when the sprint has no start', async () => {
      showSprint(sprint({ active_task_started_at: null }));
      await mount();
      await choose('Add 5 minutes');
      expect(callsOf('set_tracking_note')).toEqual([]);
      expect(callsOf('move_tracking_start')).toEqual([]);
    });

    it('closes an open note editor once the new start is written', async () => {
      await mount();
      fireEvent.click(screen.getByRole('button', { name: /Chapter two/ }));
      await choose('Add 5 minutes');
      expect(screen.queryByRole('textbox')).toBeNull();
    });
  });

  describe('stopping', () => {
    it('hides the bar at once, closes the entry and appends it when the answer comes', async () => {
      await mount();
      fireEvent.click(screen.getByRole('button', { name: 'Stop tracking' }));
      expect(useMainStore.getState().activeTask).toBeNull();
      await settle();
      expect(callsOf('stop_tracking')).toEqual([{ taskId: 7, startedAt: '2026-06-15 09:59:31' }]);
      await act(async () => {
        await vi.advanceTimersByTimeAsync(200);
      });
      expect(screen.queryByTestId('active-task-bar')).toBeNull();
      const state = useMainStore.getState();
      expect(state.sprint?.active_task_id).toBeNull();
      expect(state.timeEntries).toEqual([closedEntry]);
    });

    it('leaves nothing behind to reach or click when tracking starts and stops within a few milliseconds', async () => {
      useMainStore.setState({ activeTask: null });
      await mount();
      for (const shownFor of [0, 16, 50, 99]) {
        act(() => useMainStore.setState({ activeTask: task }));
        await act(async () => {
          await vi.advanceTimersByTimeAsync(shownFor);
        });
        act(() => useMainStore.setState({ activeTask: null }));
        // While it shrinks away it is still drawn, but is no control any more.
        const leaving = screen.getByTestId('active-task-bar');
        expect(leaving.hasAttribute('inert')).toBe(true);
        expect(leaving.className).toContain('pointer-events-none');
        expect(screen.queryByRole('button', { name: 'Stop tracking' })).toBeNull();
        expect(screen.queryByRole('region', { name: 'Active task' })).toBeNull();
        await act(async () => {
          await vi.advanceTimersByTimeAsync(75);
        });
        expect(screen.queryByTestId('active-task-bar')).toBeNull();
      }
      // Tracked again while the last bar was leaving: the bar is whole and live.
      act(() => useMainStore.setState({ activeTask: task }));
      await act(async () => {
        await vi.advanceTimersByTimeAsync(10);
      });
      act(() => useMainStore.setState({ activeTask: null }));
      act(() => useMainStore.setState({ activeTask: task }));
      const bar = screen.getByTestId('active-task-bar');
      expect(bar.hasAttribute('inert')).toBe(false);
      expect(bar.className).not.toContain('pointer-events-none');
      expect(screen.getByRole('button', { name: 'Stop tracking' })).toBeTruthy();
      await act(async () => {
        await vi.advanceTimersByTimeAsync(1000);
      });
      expect(screen.getByRole('button', { name: 'Stop tracking' })).toBeTruthy();
    });

    it('adds no entry when the answer carries none', async () => {
      handlers.stop_tracking = (args) => ({ ...timerHandlers(() => db).stop_tracking!(args), closed: null });
      await mount();
      fireEvent.click(screen.getByRole('button', { name: 'Stop tracking' }));
      await settle();
      expect(useMainStore.getState().timeEntries).toEqual([]);
    });

    it('shows the task tracked again, and says why, when the stop is refused', async () => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      handlers.stop_tracking = () => {
        throw new CommandError('busy', 'The timer was not stopped: database is locked');
      };
      useMainStore.setState({ tasks: [task] });
      await mount();
      fireEvent.click(screen.getByRole('button', { name: 'Stop tracking' }));
      expect(useMainStore.getState().activeTask).toBeNull();
      await vi.waitFor(() => expect(useMainStore.getState().activeTask?.id).toBe(7));
      expect(useMainStore.getState().sprint).toEqual(sprint());
      expect(useNotices.getState().notices.map((notice) => notice.text)).toContain(
        'Not saved: stopping "Write the release notes": another program was writing to the database; try again in a moment',
      );
    });

    it('empties the note editor after a stop', async () => {
      await mount();
      fireEvent.click(screen.getByRole('button', { name: /Chapter two/ }));
      fireEvent.click(screen.getByRole('button', { name: 'Cancel edit' })); // editor text := the note
      fireEvent.click(screen.getByRole('button', { name: 'Stop tracking' }));
      await settle();
      act(() => {
        useMainStore.setState({ activeTask: task });
        showSprint(sprint({ active_task_note: 'Next' }));
      });
      await settle();
      fireEvent.click(screen.getByRole('button', { name: /Next/ }));
      expect((screen.getByRole('textbox', { name: 'Note' }) as HTMLInputElement).value).toBe('');
    });

    it('does nothing but say so without a sprint', async () => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => {});
      showSprint(null);
      await mount();
      fireEvent.click(screen.getByRole('button', { name: 'Stop tracking' }));
      expect(error).toHaveBeenCalledWith('No sprint');
      expect(useMainStore.getState().activeTask).toEqual(task);
      expect(callsOf('stop_tracking')).toEqual([]);
    });
  });

  describe('stop button', () => {
    // The accent colour stays without animations: only the motion goes.
    it.each([
      ['animations on: the accent background, growth and pulse', { showAnimations: true }, true],
      ['animations off: the accent background, still', { showAnimations: false }, false],
      ['a stored object without the key counts as off', {}, false],
    ])('%s', async (_, settings, animated) => {
      useMainSettings.setState({ settings });
      await mount();
      const button = screen.getByRole('button', { name: 'Stop tracking' });
      expect(button.className).toContain('bg-blue-600');
      expect(button.className.includes('hover:scale-105')).toBe(animated);
      expect(button.querySelector('[data-pulse]') !== null).toBe(animated);
      expect(button.innerHTML.includes('group-hover:animate-ping')).toBe(animated);
    });

    it.each([
      ['yellow', 'text-yellow-900'],
      ['orange', 'text-amber-900'],
      ['blue', 'text-blue-50'],
    ])('draws the pause symbol in the colour that reads on the %s accent', (accent, textClass) => {
      render(<StopButton onStop={() => {}} showAnimations accent={ACCENT_STYLES[accent as 'yellow']} />);
      const button = screen.getByRole('button', { name: 'Stop tracking' });
      expect(button.className).toContain(textClass);
      expect(button.innerHTML).not.toContain('text-white');
    });
  });
});
