import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { AccentColorProvider } from '../../shared/ui/AccentColorProvider';
import type { ReportCards, ReportEntriesPage, ReportTimesheetRow } from '../../shared/bridge/contract';
import type { Sprint, TimeEntry } from '../../shared/bridge/records';
import { FakeBridge, installFakeChannel } from '../../test/fakeBridge';
import { NoticeArea } from '../../shared/notices/NoticeArea';
import { REPORT_NOT_LOADED, ReportPage } from './ReportPage';
import { makeEntry, makeSprint } from '../../test/records';

let uninstall: (() => void) | undefined;
afterEach(() => {
  uninstall?.();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const sprint = (id: number, created_at: string): Sprint => makeSprint({ id, is_current: id === 2, created_at, updated_at: created_at });
const entry = (id: number, task_id: number, created_at: string, ended_at: string, note: string | null = null): TimeEntry =>
  makeEntry({ id, task_id, note, created_at, ended_at });

const SPRINTS = [sprint(2, '2026-06-08 09:30:00'), sprint(1, '2026-06-01 08:00:00')];

// Two cards: "Write docs" with an entry of its own, "Parent only" with a sub-task's entry.
const REPORT: ReportCards = {
  total_seconds: 1800 + 20 * 60,
  entry_count: 2,
  days: [{ day: '2026-01-15', seconds: 3000, entry_count: 2 }],
  cards: [
    { task_id: 1, text: 'Write docs', time_estimate_in_minutes: 60, seconds: 1800, entry_count: 1, total_seconds: 1800, subtasks: [] },
    {
      task_id: 2,
      text: 'Parent only',
      time_estimate_in_minutes: 60,
      seconds: 0,
      entry_count: 0,
      total_seconds: 1200,
      subtasks: [{ task_id: 3, text: 'Child', seconds: 1245, minutes: 20, entry_count: 1 }],
    },
  ],
};
const ENTRIES: ReportEntriesPage = {
  entries: [entry(1, 1, '2026-01-15 10:30:00', '2026-01-15 11:00:00', 'standup'), entry(2, 3, '2026-01-15 12:00:00', '2026-01-15 12:20:45')],
  has_more: false,
};

type Args = Record<string, unknown>;

/** The page's own status line (the notice area, when drawn, has its own). */
const statusLine = () => document.querySelector('main')!.parentElement!.querySelector(':scope > p[role="status"]')!;
/** The notice area's failure, or null without one. */
const alertText = (notices: HTMLElement) => notices.querySelector('[role="alert"]')?.textContent ?? null;

/** The page with report calls left for the test to answer, in whatever order it likes. */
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
  const calls = (command: string) =>
    bridge.callsTo('invoke').filter((args) => args[1] === command).map(([callId, , json]) => ({ callId: callId as number, args: JSON.parse(json as string) as Args }));
  const reports = () => calls('get_report_cards');
  await vi.waitFor(() => expect(reports()).toHaveLength(1));
  const answer = async (callId: number, value: unknown) => {
    await act(async () => {
      bridge.answer(callId, { value });
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
  };
  /** Answers the report call and, when the page asks for them, every entry of the range. */
  const answerReport = async (callId: number, report: ReportCards, entries: ReportEntriesPage = ENTRIES) => {
    const before = calls('get_report_entries').length;
    await answer(callId, report);
    if (report.entry_count > 0 && report.entry_count <= 500) {
      await vi.waitFor(() => expect(calls('get_report_entries')).toHaveLength(before + 1));
      await answer(calls('get_report_entries')[before].callId, entries);
    }
  };
  return { bridge, calls, reports, answer, answerReport };
}

const cardTitles = () => screen.queryAllByRole('article').map((card) => card.getAttribute('aria-label'));

describe('ReportPage', () => {
  it('asks for today\'s London day of the latest sprint and lists its sprints by creation, unconverted', async () => {
    vi.useFakeTimers({ now: Date.UTC(2026, 5, 15, 23, 30), toFake: ['Date'] });
    const { reports } = await open();
    // 23:30 UTC on Jun 15 is already Jun 16 in London.
    expect(reports()[0].args).toEqual({ sprintId: 2, fromDay: '2026-06-16', toDay: '2026-06-16' });
    await vi.waitFor(() => expect(screen.getAllByRole('option')).toHaveLength(2));
    expect(screen.getAllByRole('option').map((option) => option.textContent)).toEqual([
      'June 8th, 2026 at 9:30 AM',
      'June 1st, 2026 at 8:00 AM',
    ]);
    expect((screen.getByLabelText('From') as HTMLInputElement).value).toBe('16/06/2026');
  });

  it('shows open cards with their sections and the core\'s totals, a grand total and totals per day', async () => {
    const { reports, answerReport, calls } = await open();
    await answerReport(reports()[0].callId, REPORT);
    expect(calls('get_report_entries')[0].args).toMatchObject({ taskId: null, offset: 0 });
    expect(cardTitles()).toEqual(['Write docs', 'Parent only']);
    const docs = within(screen.getByRole('article', { name: 'Write docs' }));
    expect(docs.getByText('Jan 15, 2026, 10:30:00 AM - Jan 15, 2026, 11:00:00 AM')).toBeTruthy();
    expect(docs.getByText('30 minutes')).toBeTruthy();
    expect(docs.getByText('standup')).toBeTruthy();
    expect(docs.getByTestId('card-total').textContent).toBe('30m');
    expect(docs.queryByText('Subtasks')).toBeNull();
    expect(docs.getByRole('button', { name: 'Write docs' }).getAttribute('aria-expanded')).toBe('true');
    const parent = within(screen.getByRole('article', { name: 'Parent only' }));
    expect(parent.queryByText('Time Entries')).toBeNull();
    expect(parent.getByText('Subtasks')).toBeTruthy();
    expect(parent.getByText('21m')).toBeTruthy();
    expect(parent.getByTestId('card-total').textContent).toBe('20m');
    expect(screen.getByTestId('grand-total').textContent).toBe('50m');
    expect(screen.getByRole('list', { name: 'Totals per day' })).toBeTruthy();
  });

  it('closes and opens a card from the keyboard-reachable title button', async () => {
    const { reports, answerReport } = await open();
    await answerReport(reports()[0].callId, REPORT);
    const button = within(screen.getByRole('article', { name: 'Write docs' })).getByRole('button', { name: 'Write docs' });
    fireEvent.click(button);
    expect(button.getAttribute('aria-expanded')).toBe('false');
    expect(screen.queryByText('standup')).toBeNull();
    fireEvent.click(button);
    expect(screen.getByText('standup')).toBeTruthy();
  });

  it('shows a large report\'s cards closed and fetches a card\'s entries a page at a time when opened', async () => {
    const { reports, answer, calls } = await open();
    const large: ReportCards = { ...REPORT, entry_count: 5000, cards: [{ ...REPORT.cards[0], entry_count: 5000 }] };
    await answer(reports()[0].callId, large);
    expect(calls('get_report_entries')).toHaveLength(0);
    const button = screen.getByRole('button', { name: 'Write docs' });
    expect(button.getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(button);
    await vi.waitFor(() => expect(calls('get_report_entries')).toHaveLength(1));
    expect(calls('get_report_entries')[0].args).toMatchObject({ taskId: 1, offset: 0, limit: 200 });
    await answer(calls('get_report_entries')[0].callId, { entries: [ENTRIES.entries[0]], has_more: true });
    expect(screen.getByText('standup')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Show more entries (1 of 5000 shown)' }));
    await vi.waitFor(() => expect(calls('get_report_entries')).toHaveLength(2));
    expect(calls('get_report_entries')[1].args).toMatchObject({ taskId: 1, offset: 1 });
  });

  it('draws a long report\'s cards a batch at a time, in their order, and only in the cards view', async () => {
    const { reports, answer } = await open();
    const cards = Array.from({ length: 60 }, (_, i) => ({ ...REPORT.cards[0], task_id: 100 + i, text: `Task ${i + 1}` }));
    await answer(reports()[0].callId, { ...REPORT, entry_count: 5000, cards });
    // The first screenful comes with the answer; the rest follows in tasks of their own.
    expect(cardTitles().length).toBeGreaterThan(0);
    fireEvent.click(screen.getByRole('button', { name: 'Week' }));
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(cardTitles()).toEqual([]);
    fireEvent.click(screen.getByRole('button', { name: 'Cards' }));
    // Counted by tag: a query by role over hundreds of cards at every poll is slow under jsdom.
    await vi.waitFor(() => expect(document.querySelectorAll('article')).toHaveLength(cards.length), { timeout: 10_000 });
    expect(cardTitles()).toEqual(cards.map((card) => card.text));
  }, 20_000);

  it('says there is no time in the range, and says plainly when From is after To', async () => {
    const { reports, answer } = await open();
    await answer(reports()[0].callId, { total_seconds: 0, entry_count: 0, days: [], cards: [] });
    expect(screen.getByText('No time was recorded on this sprint between these days.')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('From'), { target: { value: '01/01/2099' } });
    await vi.waitFor(() => expect(screen.getByRole('alert').textContent).toMatch(/The From day \(01\/01\/2099\) is after the To day/));
    expect(cardTitles()).toEqual([]);
    expect(reports()).toHaveLength(1);
  });

  it('sets the range from a quick range', async () => {
    vi.useFakeTimers({ now: Date.UTC(2026, 0, 14, 12), toFake: ['Date'] });
    const { reports } = await open();
    fireEvent.click(screen.getByRole('button', { name: 'Last week' }));
    await vi.waitFor(() => expect(reports()).toHaveLength(2));
    expect(reports()[1].args).toMatchObject({ fromDay: '2026-01-05', toDay: '2026-01-11' });
    expect(screen.getByRole('button', { name: 'Last week' }).getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: 'Today' }).getAttribute('aria-pressed')).toBe('false');
  });

  it('shows the week as a timesheet of days and tasks', async () => {
    vi.useFakeTimers({ now: Date.UTC(2026, 0, 14, 12), toFake: ['Date'] });
    const { reports, answerReport, calls, answer } = await open();
    fireEvent.click(screen.getByRole('button', { name: 'This week' }));
    await vi.waitFor(() => expect(reports()).toHaveLength(2));
    await answerReport(reports()[1].callId, REPORT);
    // Every day of the week is listed, the empty ones as 0m.
    expect(within(screen.getByRole('list', { name: 'Totals per day' })).getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      'Mon, Jan 12, 2026: 0m', 'Tue, Jan 13, 2026: 0m', 'Wed, Jan 14, 2026: 0m', 'Thu, Jan 15, 2026: 50m', 'Fri, Jan 16, 2026: 0m', 'Sat, Jan 17, 2026: 0m', 'Sun, Jan 18, 2026: 0m',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Week' }));
    await vi.waitFor(() => expect(calls('get_report_timesheet')).toHaveLength(1));
    expect(calls('get_report_timesheet')[0].args).toEqual({ sprintId: 2, fromDay: '2026-01-12', toDay: '2026-01-18' });
    const rows: ReportTimesheetRow[] = [
      { task_id: 1, days: [{ day: '2026-01-13', seconds: 1800, entry_count: 1 }] },
      { task_id: 2, days: [{ day: '2026-01-15', seconds: 1200, entry_count: 1 }] },
    ];
    await answer(calls('get_report_timesheet')[0].callId, rows);
    const table = within(screen.getByRole('table'));
    expect(table.getAllByRole('columnheader').map((cell) => cell.textContent)).toEqual([
      'Task', 'Mon 12', 'Tue 13', 'Wed 14', 'Thu 15', 'Fri 16', 'Sat 17', 'Sun 18', 'Total',
    ]);
    const docs = table.getByRole('row', { name: /Write docs/ });
    expect(within(docs).getAllByRole('cell').map((cell) => cell.textContent)).toEqual(['–', '30m', '–', '–', '–', '–', '–', '30m']);
    expect(table.getAllByRole('row').at(-1)!.textContent).toContain('50m');
  });

  it('keeps the answer to the latest request when an older one arrives late', async () => {
    const { reports, answerReport } = await open();
    fireEvent.change(screen.getByLabelText('Sprint'), { target: { value: '1' } });
    await vi.waitFor(() => expect(reports()).toHaveLength(2));
    expect(reports()[1].args.sprintId).toBe(1);
    const named = (text: string): ReportCards => ({ ...REPORT, entry_count: 0, cards: [{ ...REPORT.cards[0], text, entry_count: 0 }] });
    await answerReport(reports()[1].callId, named('Newer'));
    await answerReport(reports()[0].callId, named('Older'));
    expect(cardTitles()).toEqual(['Newer']);
  });

  it('keeps the picked sprint when a date changes, and ignores an emptied date', async () => {
    const { reports } = await open();
    fireEvent.change(screen.getByLabelText('Sprint'), { target: { value: '1' } });
    const from = screen.getByLabelText('From');
    fireEvent.change(from, { target: { value: '01/06/2020' } });
    await vi.waitFor(() => expect(reports()).toHaveLength(3));
    expect(reports()[2].args).toMatchObject({ sprintId: 1, fromDay: '2020-06-01' });
    fireEvent.change(from, { target: { value: '' } });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(reports()).toHaveLength(3);
  });

  it.each([
    ['reaches the clipboard', true, 'Copied 2 rows', null],
    ['says so in the notice area when the clipboard refuses it', false, '', 'Not copied: copying the report to the clipboard: refused 83'],
  ])('copies the core\'s rows: %s', async (_, allowed, status, alert) => {
    const writeText = vi.fn((text: string) => (allowed ? Promise.resolve() : Promise.reject(new Error(`refused ${text.length}`))));
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { reports, answerReport, calls, answer } = await open();
    const notices = render(<NoticeArea />).container;
    expect((screen.getByRole('button', { name: 'Copy report' }) as HTMLButtonElement).disabled).toBe(true);
    await answerReport(reports()[0].callId, REPORT);
    fireEvent.click(screen.getByRole('button', { name: 'Copy report' }));
    await vi.waitFor(() => expect(calls('get_report_text')).toHaveLength(1));
    expect(calls('get_report_text')[0].args).toEqual({ sprintId: 2, fromDay: reports()[0].args.fromDay, toDay: reports()[0].args.toDay, format: 'tsv' });
    const rows = "Task\tSub-task\tDate\tStart\tEnd\tMinutes\tNote\n'=1+1\t\t2026-01-15\t10:30\t11:00\t30\tstandup\n";
    await answer(calls('get_report_text')[0].callId, rows);
    await vi.waitFor(() => expect(writeText).toHaveBeenCalledWith(rows));
    await vi.waitFor(() => expect(statusLine().textContent).toBe(status));
    expect(alertText(notices)).toBe(alert);
  });

  it('clears an earlier confirmation when a later copy fails', async () => {
    let allowed = true;
    const writeText = vi.fn(() => (allowed ? Promise.resolve() : Promise.reject(new Error('refused'))));
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { reports, answerReport, calls, answer } = await open();
    const notices = render(<NoticeArea />).container;
    await answerReport(reports()[0].callId, REPORT);
    fireEvent.click(screen.getByRole('button', { name: 'Copy report' }));
    await vi.waitFor(() => expect(calls('get_report_text')).toHaveLength(1));
    await answer(calls('get_report_text')[0].callId, 'rows');
    await vi.waitFor(() => expect(statusLine().textContent).toBe('Copied 2 rows'));
    allowed = false;
    fireEvent.click(screen.getByRole('button', { name: 'Copy report' }));
    await vi.waitFor(() => expect(calls('get_report_text')).toHaveLength(2));
    await answer(calls('get_report_text')[1].callId, 'rows');
    await vi.waitFor(() => expect(alertText(notices)).toBe('Not copied: copying the report to the clipboard: refused'));
    expect(statusLine().textContent).toBe('');
  });

  it.each([
    ['a saved file', { value: '/home/me/report.csv' }, 'Saved to /home/me/report.csv', null],
    ['a cancelled dialog', { value: null }, '', null],
    [
      'a refused write, said in the notice area',
      { error: 'could not write /x/report.csv: Permission denied' },
      '',
      'Not saved: saving the report to a file: could not write /x/report.csv: Permission denied',
    ],
  ])('saves the report through the shell\'s save dialog: %s', async (_, reply, status, alert) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { bridge, reports, answerReport } = await open();
    const notices = render(<NoticeArea />).container;
    await answerReport(reports()[0].callId, REPORT);
    fireEvent.click(screen.getByRole('button', { name: 'Save report' }));
    await vi.waitFor(() => expect(bridge.callsTo('saveReport')).toHaveLength(1));
    const [callId, json] = bridge.callsTo('saveReport')[0] as [number, string];
    expect(JSON.parse(json)).toEqual(reports()[0].args);
    await act(async () => {
      bridge.answer(callId, reply);
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    await vi.waitFor(() => expect(statusLine().textContent).toBe(status));
    expect(alertText(notices)).toBe(alert);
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
