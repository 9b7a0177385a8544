// The report window's rules: the range sent to the core, the grouping of its answer into cards,
// the lengths and totals the cards show, and the rows copied to the clipboard.
import type { Task, TimeEntry } from '../../shared/bridge/records';
import type { CalendarDay } from '../../shared/time/calendarDay';
import { entrySeconds, hoursAndMinutesText, roundedMinutesText } from '../../shared/time/entryDuration';
import { formatLondon, londonDayBounds } from '../../shared/time/london';
import { formatStored, parseStored } from '../../shared/time/stored';

/** The bounds of a report over whole London days, as the stored UTC readings the core compares. */
export interface ReportRange {
  startedAt: string;
  endedAt: string;
}

/**
 * From the first second of the from day to the last second of the to day, London time. An
 * entry listed at 12:30 AM on Jun 16 (23:30 UTC on Jun 15 in summer) is in Jun 16's report.
 */
export function reportRange(from: CalendarDay, to: CalendarDay): ReportRange {
  return {
    startedAt: formatStored(londonDayBounds(from.year, from.month, from.day).start),
    endedAt: formatStored(londonDayBounds(to.year, to.month, to.day).end),
  };
}

export interface ReportTask {
  task: Task;
  /** The task's own entries in the range, in the order of the answer. */
  entries: TimeEntry[];
}

export interface ReportCard extends ReportTask {
  subtasks: ReportTask[];
}

/**
 * One card per top-level task of the answer, in answer order, each with its own entries and its
 * subtasks of the answer with theirs. The window now gets its cards added up by the core
 * (get_report_cards); this grouping, the totals below and `reportAsRows` are the rules it used
 * before, kept as the reference the core is held against (reportParity.test.ts).
 */
export function groupReport(entries: readonly TimeEntry[], tasks: readonly Task[]): ReportCard[] {
  const withEntries = (task: Task): ReportTask => ({
    task,
    entries: entries.filter((entry) => entry.task_id === task.id),
  });
  return tasks
    .filter((task) => task.parent_task_id === null)
    .map((task) => ({
      ...withEntries(task),
      subtasks: tasks.filter((sub) => sub.parent_task_id === task.id).map(withEntries),
    }));
}

/** An entry's length in minutes, rounded to the nearest whole minute, halves up. */
export function entryLengthMinutes(entry: Pick<TimeEntry, 'created_at' | 'ended_at'>): number {
  return Math.round(entrySeconds(entry) / 60);
}

/** "30 minutes", "1 minute", "0 minutes". */
export function entryLengthText(entry: Pick<TimeEntry, 'created_at' | 'ended_at'>): string {
  const minutes = entryLengthMinutes(entry);
  return minutes === 1 ? '1 minute' : `${minutes} minutes`;
}

function ownSeconds(entries: readonly TimeEntry[]): number {
  return entries.reduce((sum, entry) => sum + entrySeconds(entry), 0);
}

/**
 * Seconds counted in a card's total: its own entries and its subtasks' to the second, each
 * subtask counted as its own pill counts it.
 */
export function cardTotalSeconds(card: ReportCard): number {
  return card.subtasks.reduce((sum, sub) => sum + subCardTotalSeconds(sub), ownSeconds(card.entries));
}

/** The minutes a total shows (see `totalText`): 3630 seconds show 1h 1m, 61 minutes. */
export function shownMinutes(seconds: number): number {
  if (seconds <= 3600) return Math.round(seconds / 60);
  const hours = Math.floor(seconds / 3600);
  return hours * 60 + Math.ceil((seconds - hours * 3600) / 60);
}

/** The range's total: the cards' totals as shown, added up, in seconds. */
export function rangeTotalSeconds(cards: readonly ReportCard[]): number {
  return cards.reduce((sum, card) => sum + shownMinutes(cardTotalSeconds(card)) * 60, 0);
}

/** Seconds counted in a sub-card's total: its own entries to the second. */
export function subCardTotalSeconds(sub: ReportTask): number {
  return ownSeconds(sub.entries);
}

/** A total as the cards show it: "1h 1m" above an hour, rounded minutes ("60m") up to it. */
export function totalText(seconds: number): string {
  return seconds > 3600 ? hoursAndMinutesText(seconds) : roundedMinutesText(seconds);
}

/** The text of an entry row: its start and end in London time, "PPpp". */
export function entrySpanText(entry: Pick<TimeEntry, 'created_at' | 'ended_at'>): string {
  return `${londonText(entry.created_at, 'PPpp')} - ${londonText(entry.ended_at, 'PPpp')}`;
}

/** A stored reading on London's clock; an unreadable one shows as a question mark. */
export function londonText(value: string, pattern: string): string {
  const instant = parseStored(value);
  return Number.isFinite(instant) ? formatLondon(instant, pattern) : '?';
}

export const COPIED_COLUMNS = ['Task', 'Sub-task', 'Date', 'Start', 'End', 'Minutes', 'Note'] as const;

// A tab or line break inside a cell would split it into two cells or rows when pasted.
function cell(text: string | null): string {
  return (text ?? '').replace(/[\t\r\n]+/g, ' ').trim();
}

function entryRow(task: string, subtask: string, entry: TimeEntry): string {
  return [
    cell(task),
    cell(subtask),
    londonText(entry.created_at, 'yyyy-MM-dd'),
    londonText(entry.created_at, 'HH:mm'),
    londonText(entry.ended_at, 'HH:mm'),
    String(entryLengthMinutes(entry)),
    cell(entry.note),
  ].join('\t');
}

/**
 * The shown report as tab-separated rows a spreadsheet pastes into columns: a heading row, then
 * one row per entry (London dates and times, the length in minutes as the rows show it).
 * A subtask's entries carry its parent's text in the first column.
 */
export function reportAsRows(cards: readonly ReportCard[]): string {
  const rows: string[] = [COPIED_COLUMNS.join('\t')];
  for (const card of cards) {
    for (const entry of card.entries) rows.push(entryRow(card.task.text, '', entry));
    for (const sub of card.subtasks) {
      for (const entry of sub.entries) rows.push(entryRow(card.task.text, sub.task.text, entry));
    }
  }
  return `${rows.join('\n')}\n`;
}

/** Number of entry rows `reportAsRows` writes. */
export function reportEntryCount(cards: readonly ReportCard[]): number {
  return cards.reduce((sum, card) => sum + card.entries.length + card.subtasks.reduce((s, sub) => s + sub.entries.length, 0), 0);
}

export interface EstimateBars {
  /** Widths as fractions of the longer of the two (0 to 1). */
  estimate: number;
  spent: number;
  over: boolean;
}

/** The two bars of a card's chart: its task's estimate and the time the report counts for it. */
export function estimateBars(estimateMinutes: number, spentSeconds: number): EstimateBars {
  const estimate = Math.max(0, estimateMinutes * 60);
  const spent = Math.max(0, spentSeconds);
  const longest = Math.max(estimate, spent);
  if (longest === 0) return { estimate: 0, spent: 0, over: false };
  return { estimate: estimate / longest, spent: spent / longest, over: spent > estimate };
}
