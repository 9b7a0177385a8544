import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AccentColorProvider } from '../../components/AccentColorProvider';
import type { Sprint, Task, TimeEntry } from '../../lib/records';
import { FakeBridge, installFakeChannel } from '../../test/fakeBridge';
import { NoticeArea } from '../../components/NoticeArea';
import { REPORT_NOT_LOADED, ReportPage } from './ReportPage';

let uninstall: (() => void) | undefined;
afterEach(() => {
  uninstall?.();
  vi.useRealTimers();
});

const sprint = (id: number, created_at: string): Sprint => ({
  id,
  is_current: id === 2,
  active_task_id: null,
  active_task_started_at: null,
  active_task_note: null,
  created_at,
  updated_at: created_at,
});
const task = (id: number, text: string, parent: number | null = null): Task => ({
  id,
  sprint_id: 2,
  parent_task_id: parent,
  text,
  order: 0,
  is_completed: false,
  is_blocked: false,
  time_spent_in_minutes: 0,
  time_estimate_in_minutes: 60,
  created_at: '2026-06-01 09:00:00',
  updated_at: '2026-06-01 09:00:00',
});
const entry = (id: number, task_id: number, created_at: string, ended_at: string, note: string | null = null): TimeEntry => ({
  id,
  task_id,
  note,
  created_at,
  ended_at,
  updated_at: ended_at,
});

const SPRINTS = [sprint(2, '2026-06-08 09:30:00'), sprint(1, '2026-06-01 08:00:00')];

/** The page with get_report calls left for the test to answer, in whatever order it likes. */
async function open() {
  const bridge = new FakeBridge((slot, args) => {
    if (slot === 'storeGet') return { value: null };
    if (slot !== 'invoke') return undefined;
    const [command] = args as [string];
    if (command === 'get_sprints') return { value: SPRINTS };
    if (command === 'js_get_latest_sprint') return { value: SPRINTS[0] };
    return undefined;
  });
  uninstall = installFakeChannel(bridge);
  render(
    <AccentColorProvider>
      <ReportPage />
    </AccentColorProvider>,
  );
  const reports = () =>
    bridge.callsTo('invoke').filter((args) => args[1] === 'get_report').map(([callId, , json]) => ({
      callId: callId as number,
      args: JSON.parse(json as string) as { sprintId: number; startedAt: string; endedAt: string },
    }));
  await vi.waitFor(() => expect(reports()).toHaveLength(1));
  const answer = async (callId: number, value: [TimeEntry[], Task[]]) => {
    await act(async () => {
      bridge.answer(callId, { value });
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
  };
  return { bridge, reports, answer };
}

const cardTitles = () => screen.queryAllByRole('article').map((card) => card.getAttribute('aria-label'));

describe('ReportPage', () => {
  it('asks for today\'s London day of the latest sprint and lists its sprints by creation, unconverted', async () => {
    vi.useFakeTimers({ now: Date.UTC(2026, 5, 15, 23, 30), toFake: ['Date'] });
    const { reports } = await open();
    // 23:30 UTC on Jun 15 is already Jun 16 in London.
    expect(reports()[0].args).toEqual({ sprintId: 2, startedAt: '2026-06-15 23:00:00', endedAt: '2026-06-16 22:59:59' });
    await vi.waitFor(() => expect(screen.getAllByRole('option')).toHaveLength(2));
    expect(screen.getAllByRole('option').map((option) => option.textContent)).toEqual([
      'June 8th, 2026 at 9:30 AM',
      'June 1st, 2026 at 8:00 AM',
    ]);
    expect((screen.getByLabelText('From') as HTMLInputElement).value).toBe('16/06/2026');
  });

  it('shows cards with their sections and totals', async () => {
    const { reports, answer } = await open();
    await answer(reports()[0].callId, [
      [
        entry(1, 1, '2026-01-15 10:30:00', '2026-01-15 11:00:00', 'standup'),
        entry(2, 3, '2026-01-15 12:00:00', '2026-01-15 12:20:45'),
      ],
      [task(1, 'Write docs'), task(2, 'Parent only'), task(3, 'Child', 2)],
    ]);
    expect(cardTitles()).toEqual(['Write docs', 'Parent only']);
    const docs = within(screen.getByRole('article', { name: 'Write docs' }));
    expect(docs.getByText('Jan 15, 2026, 10:30:00 AM - Jan 15, 2026, 11:00:00 AM')).toBeTruthy();
    expect(docs.getByText('30 minutes')).toBeTruthy();
    expect(docs.getByText('standup')).toBeTruthy();
    expect(docs.getByTestId('card-total').textContent).toBe('30m');
    expect(docs.queryByText('Subtasks')).toBeNull();
    const parent = within(screen.getByRole('article', { name: 'Parent only' }));
    expect(parent.queryByText('Time Entries')).toBeNull();
    expect(parent.getByText('Subtasks')).toBeTruthy();
    // The subtask's pill counts seconds, the parent's total its whole minutes.
    expect(parent.getByText('21m')).toBeTruthy();
    expect(parent.getByTestId('card-total').textContent).toBe('20m');
  });

  it('keeps the answer to the latest request when an older one arrives late', async () => {
    const { reports, answer } = await open();
    fireEvent.change(screen.getByLabelText('Sprint'), { target: { value: '1' } });
    await vi.waitFor(() => expect(reports()).toHaveLength(2));
    expect(reports()[1].args.sprintId).toBe(1);
    await answer(reports()[1].callId, [[entry(5, 5, '2026-06-01 09:00:00', '2026-06-01 09:10:00')], [task(5, 'Newer')]]);
    await answer(reports()[0].callId, [[entry(6, 6, '2026-06-08 09:00:00', '2026-06-08 09:10:00')], [task(6, 'Older')]]);
    expect(cardTitles()).toEqual(['Newer']);
  });

  it('keeps the picked sprint when a date changes, and ignores an emptied date', async () => {
    const { reports } = await open();
    fireEvent.change(screen.getByLabelText('Sprint'), { target: { value: '1' } });
    const from = screen.getByLabelText('From');
    fireEvent.change(from, { target: { value: '01/06/2026' } });
    await vi.waitFor(() => expect(reports()).toHaveLength(3));
    expect(reports()[2].args.sprintId).toBe(1);
    expect(reports()[2].args.startedAt).toBe('2026-05-31 23:00:00');
    fireEvent.change(from, { target: { value: '' } });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(reports()).toHaveLength(3);
  });

  it.each([
    ['reaches the clipboard', true, 'Copied 1 row'],
    ['says so when the clipboard refuses it', false, 'Could not copy the report'],
  ])('copies the shown report as rows: %s', async (_, allowed, status) => {
    const writeText = vi.fn((text: string) => (allowed ? Promise.resolve() : Promise.reject(new Error(`refused ${text.length}`))));
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { reports, answer } = await open();
    expect((screen.getByRole('button', { name: 'Copy report' }) as HTMLButtonElement).disabled).toBe(true);
    await answer(reports()[0].callId, [[entry(1, 1, '2026-01-15 10:30:00', '2026-01-15 11:00:00', 'standup')], [task(1, 'Write docs')]]);
    fireEvent.click(screen.getByRole('button', { name: 'Copy report' }));
    await vi.waitFor(() => expect(screen.getByRole('status').textContent).toBe(status));
    expect(writeText).toHaveBeenCalledWith(
      'Task\tSub-task\tDate\tStart\tEnd\tMinutes\tNote\nWrite docs\t\t2026-01-15\t10:30\t11:00\t30\tstandup\n',
    );
  });
});

describe('a report that cannot be read', () => {
  it('says why in the notice area instead of leaving a blank page', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { bridge, reports } = await open();
    render(<NoticeArea />);
    await act(async () => {
      bridge.answer(reports()[0].callId, { error: 'Get time entries for sprint: disk I/O error' });
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(screen.getByRole('alert').textContent).toBe(`${REPORT_NOT_LOADED}: Get time entries for sprint: disk I/O error`);
  });
});
