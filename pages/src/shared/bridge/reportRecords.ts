// The report's arguments as the report window sends them; its answers are the core's table's
// (shared/bridge/commands.generated.ts).
export type {
  ReportCardTotals,
  ReportCards,
  ReportDayTotal,
  ReportEntriesPage,
  ReportSubtaskTotals,
  ReportTimesheetRow,
} from './commands.generated';

/** A sprint over whole London days, "yyyy-MM-dd"; the core works out the UTC bounds. */
export interface ReportRangeArgs {
  sprintId: number;
  fromDay: string;
  toDay: string;
}

export type ReportTextFormat = 'tsv' | 'csv' | 'json';
