import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { TaskNode, TimeEntry } from '../../shared/bridge/records';
import { tooltipTimeFormat } from './timeline';
import { parseStored } from '../../shared/time/stored';
import { DayTimeline } from './DayTimeline';
import { makeEntry } from '../../test/records';

const clock = tooltipTimeFormat();
const shown = (stored: string) => clock(parseStored(stored));

// 15 June 2026: London is on summer time, one hour ahead of the stored UTC readings.
const NOW = '2026-06-15 11:00:00'; // 12:00 in London

const entry = (id: number, taskId: number, from: string, to: string): TimeEntry =>
  makeEntry({ id, task_id: taskId, created_at: from, ended_at: to });

const tasks = [{ id: 4, text: 'Write the release notes', children: [{ id: 9, text: 'Proofread' }] }] as unknown as TaskNode[];

beforeEach(() => {
  vi.useFakeTimers({ now: parseStored(NOW) });
});

afterEach(() => {
  vi.useRealTimers();
});

const segments = (testId: string) =>
  screen.queryAllByTestId(testId).map((el) => ({ left: el.style.left, width: el.style.width }));

describe('DayTimeline', () => {
  it('draws only the nine hour marks without entries', () => {
    const { container } = render(<DayTimeline timeEntries={[]} tasks={[]} />);
    expect(container.querySelectorAll('[aria-hidden="true"]')).toHaveLength(9);
    expect(segments('timeline-entry')).toEqual([]);
    expect(segments('timeline-gap')).toEqual([]);
  });

  it('draws a missing list of entries as an empty day', () => {
    render(<DayTimeline timeEntries={null} tasks={[]} />);
    expect(segments('timeline-entry')).toEqual([]);
  });

  it('places an entry of 10:00-11:00 London time with its gaps, computed at 12:00', () => {
    render(<DayTimeline timeEntries={[entry(1, 4, '2026-06-15 09:00:00', '2026-06-15 10:00:00')]} tasks={tasks} />);
    expect(segments('timeline-entry')).toEqual([{ left: '12.5%', width: '12.5%' }]);
    expect(segments('timeline-gap')).toEqual([
      { left: '0%', width: '12.5%' },
      { left: '25%', width: '12.5%' },
    ]);
  });

  it('colours a segment by its task id', () => {
    render(<DayTimeline timeEntries={[entry(1, 9, '2026-06-15 09:00:00', '2026-06-15 10:00:00')]} tasks={tasks} />);
    expect(screen.getByTestId('timeline-entry').className).toContain('bg-green-500 dark:bg-green-600');
  });

  it('shows the task and its London times while the pointer is over an entry', () => {
    render(<DayTimeline timeEntries={[entry(1, 9, '2026-06-15 08:15:00', '2026-06-15 09:00:00')]} tasks={tasks} />);
    const segment = screen.getByTestId('timeline-entry');
    fireEvent.mouseEnter(segment, { clientX: 100, clientY: 50 });
    const tooltip = screen.getByRole('tooltip');
    expect(tooltip.textContent).toBe(`Proofread${shown('2026-06-15 08:15:00')}–${shown('2026-06-15 09:00:00')} London time`);
    expect(shown('2026-06-15 08:15:00')).toMatch(/09:15/);
    expect(tooltip.style.left).toBe('110px');
    expect(tooltip.style.top).toBe('20px');
    fireEvent.mouseMove(segment, { clientX: 140, clientY: 60 });
    expect(screen.getByRole('tooltip').style.left).toBe('150px');
    fireEvent.mouseLeave(segment);
    expect(screen.queryByRole('tooltip')).toBeNull();
  });

  it('names an entry of a task not in the sprint by its id', () => {
    render(<DayTimeline timeEntries={[entry(1, 77, '2026-06-15 09:00:00', '2026-06-15 10:00:00')]} tasks={tasks} />);
    fireEvent.mouseEnter(screen.getByTestId('timeline-entry'));
    expect(screen.getByRole('tooltip').textContent).toMatch(/^Task 77/);
  });

  it.each([
    ['45 minutes', '2026-06-15 08:45:00', 'Gap: 45m'],
    ['125 minutes', '2026-06-15 10:05:00', 'Gap: 2h 5m'],
  ])('shows a gap of %s as its length', (_, start, text) => {
    render(<DayTimeline timeEntries={[entry(1, 4, start, '2026-06-15 10:30:00')]} tasks={tasks} />);
    fireEvent.mouseEnter(screen.getAllByTestId('timeline-gap')[0]);
    expect(screen.getByRole('tooltip').textContent).toBe(`${text}${shown('2026-06-15 08:00:00')}–${shown(start)} London time`);
  });

  it('grows the last gap as the minutes pass and starts the next London day empty', () => {
    render(<DayTimeline timeEntries={[entry(1, 4, '2026-06-15 09:00:00', '2026-06-15 10:00:00')]} tasks={tasks} />);
    expect(segments('timeline-gap')[1]).toEqual({ left: '25%', width: '12.5%' });
    act(() => {
      vi.advanceTimersByTime(30 * 60_000 + 100);
    });
    expect(segments('timeline-gap')[1]).toEqual({ left: '25%', width: '18.75%' });
    // 23:00 UTC is midnight in London.
    act(() => {
      vi.setSystemTime(parseStored('2026-06-15 22:59:30'));
      vi.advanceTimersByTime(60_000);
    });
    expect(segments('timeline-entry')).toEqual([]);
    expect(segments('timeline-gap')).toEqual([]);
  });

  it('keeps the tooltip of the hovered gap current while it grows', () => {
    render(<DayTimeline timeEntries={[entry(1, 4, '2026-06-15 08:00:00', '2026-06-15 10:00:00')]} tasks={tasks} />);
    fireEvent.mouseEnter(screen.getByTestId('timeline-gap'));
    expect(screen.getByRole('tooltip').textContent).toMatch(/^Gap: 1h 0m/);
    act(() => {
      vi.advanceTimersByTime(5 * 60_000 + 100);
    });
    expect(screen.getByRole('tooltip').textContent).toMatch(/^Gap: 1h 5m/);
  });

  it('lets a screen reader name each segment', () => {
    render(<DayTimeline timeEntries={[entry(1, 4, '2026-06-15 09:00:00', '2026-06-15 10:00:00')]} tasks={tasks} />);
    expect(screen.getAllByRole('img').map((el) => el.getAttribute('aria-label'))).toEqual([
      `Gap: 1h 0m, ${shown('2026-06-15 08:00:00')} to ${shown('2026-06-15 09:00:00')} London time`,
      `Gap: 1h 0m, ${shown('2026-06-15 10:00:00')} to ${shown('2026-06-15 11:00:00')} London time`,
      `Write the release notes, ${shown('2026-06-15 09:00:00')} to ${shown('2026-06-15 10:00:00')} London time`,
    ]);
  });
});
