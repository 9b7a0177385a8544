// The page's own figures on the fixture the core's tests read too: a task row's spent minutes,
// and the report's grouping and totals (the reference the core's cards are held against).
import { describe, expect, it } from 'vitest';
import fixture from '../../../../tests/fixtures/report-parity.json';
import type { Task, TimeEntry } from '../../shared/bridge/records';
import { cardTotalSeconds, groupReport, rangeTotalSeconds, reportAsRows, reportRange, subCardTotalSeconds, totalText } from './report';
import { spentMinutes } from '../taskList/taskFigures';
import { buildTaskTree } from '../taskList/taskTree';
import type { CalendarDay } from '../../shared/time/calendarDay';

const day = (text: string): CalendarDay => {
  const [year, month, dayOfMonth] = text.split('-').map(Number);
  return { year, month, day: dayOfMonth };
};

describe('the page\'s figures on the shared fixture', () => {
  // What get_report answered: the entries starting in the range (by start), their tasks and
  // those tasks' parents (by id).
  const range = reportRange(day(fixture.from_day), day(fixture.to_day));
  const entries: TimeEntry[] = fixture.entries
    .filter((entry) => range.startedAt <= entry.created_at && entry.created_at <= range.endedAt)
    .map((entry) => ({ ...entry, updated_at: entry.ended_at }))
    .sort((a, b) => (a.created_at < b.created_at ? -1 : a.created_at > b.created_at ? 1 : a.id - b.id));
  const tasks: Task[] = fixture.tasks.map((task) => ({
    ...task,
    sprint_id: fixture.sprint_id,
    order: 0,
    is_completed: false,
    is_blocked: false,
    time_spent_in_minutes: 0,
    created_at: '2026-03-01 09:00:00',
    updated_at: '2026-03-01 09:00:00',
  }));
  const ids = new Set(entries.map((entry) => entry.task_id));
  for (const task of tasks) if (ids.has(task.id) && task.parent_task_id !== null) ids.add(task.parent_task_id);
  const cards = groupReport(
    entries,
    tasks.filter((task) => ids.has(task.id)),
  );

  it('totals the cards and sub-cards as the fixture says', () => {
    expect(
      cards.map((card) => ({
        task_id: card.task.id,
        total_seconds: cardTotalSeconds(card),
        shown: totalText(cardTotalSeconds(card)),
        subtasks: card.subtasks.map((sub) => ({
          task_id: sub.task.id,
          seconds: subCardTotalSeconds(sub),
          shown: totalText(subCardTotalSeconds(sub)),
        })),
      })),
    ).toEqual(fixture.expected.cards);
  });

  it('totals the range as the cards show', () => {
    expect(rangeTotalSeconds(cards)).toBe(fixture.expected.total_seconds);
    expect(totalText(rangeTotalSeconds(cards))).toBe(fixture.expected.total_shown);
  });

  it('counts each row\'s spent minutes as the fixture and `quenlark-cli tasks` say', () => {
    const all: TimeEntry[] = fixture.entries.map((entry) => ({ ...entry, updated_at: entry.ended_at }));
    const entriesOf = (taskId: number) => all.filter((entry) => entry.task_id === taskId);
    const spent: Record<string, number> = {};
    for (const node of buildTaskTree(tasks)) {
      spent[String(node.id)] = spentMinutes(node, entriesOf);
      for (const child of node.children ?? []) spent[String(child.id)] = spentMinutes(child, entriesOf);
    }
    expect(spent).toEqual(fixture.expected.spent_minutes);
  });

  it('copied the rows the fixture holds', () => {
    expect(reportAsRows(cards)).toBe(fixture.expected.rows);
  });
});
