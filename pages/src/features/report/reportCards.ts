// The cards of the report window from the core's totals: which card an entry belongs to, a
// card's entries as they arrive a page at a time, and the timesheet's grid of a week.
import type { ReportCardTotals, ReportCards, ReportTimesheetRow } from '../../shared/bridge/contract';
import type { TimeEntry } from '../../shared/bridge/records';

/** Up to this many entries in the range, every card opens with its entries, as it always did. */
export const OPEN_ALL_UP_TO = 500;
/** Entries fetched at a time when a card of a larger report is opened. */
export const ENTRY_PAGE = 200;

export const EMPTY_REPORT: ReportCards = { total_seconds: 0, entry_count: 0, days: [], cards: [] };

/** A card's entries loaded so far: its task's own and its sub-tasks', by start. */
export interface CardEntries {
  entries: TimeEntry[];
  hasMore: boolean;
  loading: boolean;
}

/** Entries of a card's own task and of each of its sub-tasks. */
export function entriesOfCard(card: ReportCardTotals, loaded: readonly TimeEntry[]) {
  return {
    own: loaded.filter((entry) => entry.task_id === card.task_id),
    subtasks: card.subtasks.map((sub) => ({ sub, entries: loaded.filter((entry) => entry.task_id === sub.task_id) })),
  };
}

/** Every entry of the range sorted onto its card; entries of tasks no card knows are left out. */
export function entriesByCard(cards: readonly ReportCardTotals[], entries: readonly TimeEntry[]): Map<number, TimeEntry[]> {
  const cardOf = new Map<number, number>();
  for (const card of cards) {
    cardOf.set(card.task_id, card.task_id);
    for (const sub of card.subtasks) cardOf.set(sub.task_id, card.task_id);
  }
  const byCard = new Map<number, TimeEntry[]>(cards.map((card) => [card.task_id, []]));
  for (const entry of entries) {
    const card = cardOf.get(entry.task_id);
    if (card !== undefined) byCard.get(card)!.push(entry);
  }
  return byCard;
}

/** A card's entries shown so far out of all it has in the range. */
export function cardEntryCount(card: ReportCardTotals): number {
  return card.entry_count + card.subtasks.reduce((sum, sub) => sum + sub.entry_count, 0);
}

export interface TimesheetGrid {
  rows: { task_id: number; text: string; seconds: number[]; total: number }[];
  dayTotals: number[];
  total: number;
}

/** The week's rows (cards with time in it, in card order), each day's column and the totals. */
export function timesheetGrid(days: readonly string[], rows: readonly ReportTimesheetRow[], cards: readonly ReportCardTotals[]): TimesheetGrid {
  const text = new Map(cards.map((card) => [card.task_id, card.text]));
  const order = new Map(cards.map((card, index) => [card.task_id, index]));
  const column = new Map(days.map((day, index) => [day, index]));
  const grid: TimesheetGrid = { rows: [], dayTotals: days.map(() => 0), total: 0 };
  const sorted = [...rows].sort((a, b) => (order.get(a.task_id) ?? Infinity) - (order.get(b.task_id) ?? Infinity));
  for (const row of sorted) {
    const seconds = days.map(() => 0);
    for (const day of row.days) {
      const index = column.get(day.day);
      if (index !== undefined) seconds[index] += day.seconds;
    }
    const total = seconds.reduce((a, b) => a + b, 0);
    if (total === 0 && row.days.every((day) => day.entry_count === 0)) continue;
    seconds.forEach((value, index) => (grid.dayTotals[index] += value));
    grid.total += total;
    grid.rows.push({ task_id: row.task_id, text: text.get(row.task_id) ?? `Task ${row.task_id}`, seconds, total });
  }
  return grid;
}
