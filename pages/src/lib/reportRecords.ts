// The report's answers and arguments as the report window reads them. The core's table names
// these answers without their members (core/include/quenlark/report_records.hpp writes them).
import type { TimeEntry } from './commands.generated';

/** A sprint over whole London days, "yyyy-MM-dd"; the core works out the UTC bounds. */
export interface ReportRangeArgs {
  sprintId: number;
  fromDay: string;
  toDay: string;
}

/** A sub-card's figures: `seconds` for its own pill, `minutes` (whole, per entry) for its card. */
export interface ReportSubtaskTotals {
  task_id: number;
  text: string;
  seconds: number;
  minutes: number;
  entry_count: number;
}

/** A card's figures, added up by the core by the window's rules. */
export interface ReportCardTotals {
  task_id: number;
  text: string;
  time_estimate_in_minutes: number;
  /** Its own entries to the second. */
  seconds: number;
  entry_count: number;
  /** Own seconds plus the sub-tasks' seconds, as their pills count them: what "Total:" shows. */
  total_seconds: number;
  subtasks: ReportSubtaskTotals[];
}

export interface ReportDayTotal {
  day: string;
  seconds: number;
  entry_count: number;
}

export interface ReportCards {
  /** The cards' totals as shown (whole minutes), added up. */
  total_seconds: number;
  entry_count: number;
  /** Days with time only, in order. */
  days: ReportDayTotal[];
  cards: ReportCardTotals[];
}

export interface ReportTimesheetRow {
  /** A card's task. */
  task_id: number;
  days: ReportDayTotal[];
}

export interface ReportEntriesPage {
  entries: TimeEntry[];
  has_more: boolean;
}

export type ReportTextFormat = 'tsv' | 'csv' | 'json';
