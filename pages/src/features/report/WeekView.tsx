import { useEffect, useMemo, useState } from 'react';
import { invoke, type ReportCardTotals, type ReportRangeArgs, type ReportTimesheetRow } from '../../shared/bridge/contract';
import { latestRequest, showIfLatest } from './latestRequest';
import { totalText } from './report';
import { timesheetGrid } from './reportCards';
import { addDays, compareDays, dayText, weekStart } from './reportDays';
import type { CalendarDay } from '../../shared/time/calendarDay';
import { dayLabel } from '../../shared/time/dateText';
import { formatUnconverted } from '../../shared/time/london';

const NAV_BUTTON =
  'rounded-md border border-neutral-300 bg-white px-2 py-1 text-xs font-medium shadow-sm hover:bg-neutral-50 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 disabled:cursor-default disabled:opacity-50 dark:border-neutral-600 dark:bg-neutral-700 dark:hover:bg-neutral-600';

const label = (day: CalendarDay, pattern: string) => formatUnconverted(Date.UTC(day.year, day.month - 1, day.day), pattern);

/**
 * The range a week at a time, as a timesheet: the days Monday to Sunday as columns, the cards'
 * tasks as rows, each cell what the card counts that day. Days outside the range are shown
 * empty and not asked for.
 */
export function WeekView({
  args,
  from,
  to,
  firstWeek,
  cards,
}: {
  args: ReportRangeArgs;
  from: CalendarDay;
  to: CalendarDay;
  firstWeek: CalendarDay;
  cards: ReportCardTotals[];
}) {
  const [monday, setMonday] = useState(firstWeek);
  const [rows, setRows] = useState<ReportTimesheetRow[] | null>(null);
  const gate = useMemo(() => latestRequest(), []);
  useEffect(() => setMonday(firstWeek), [firstWeek.year, firstWeek.month, firstWeek.day]); // eslint-disable-line react-hooks/exhaustive-deps

  const days = useMemo(() => Array.from({ length: 7 }, (_, i) => addDays(monday, i)), [monday]);
  const inRange = (day: CalendarDay) => compareDays(day, from) >= 0 && compareDays(day, to) <= 0;
  const first = compareDays(monday, from) < 0 ? from : monday;
  const last = compareDays(days[6], to) > 0 ? to : days[6];

  useEffect(() => {
    setRows(null);
    showIfLatest(
      gate,
      () => invoke('get_report_timesheet', { sprintId: args.sprintId, fromDay: dayText(first), toDay: dayText(last) }),
      setRows,
    ).catch((error: unknown) => console.error('could not load the week:', error));
  }, [gate, args.sprintId, first.year, first.month, first.day, last.year, last.month, last.day]); // eslint-disable-line react-hooks/exhaustive-deps

  const grid = timesheetGrid(days.map(dayText), rows ?? [], cards);
  const heading = `Week of ${dayLabel(monday)}`;
  return (
    <section aria-label="Week" className="rounded-lg bg-white p-4 shadow-sm dark:bg-neutral-700">
      <div className="mb-2 flex items-center gap-2">
        <button type="button" className={NAV_BUTTON} onClick={() => setMonday(addDays(monday, -7))} disabled={compareDays(monday, weekStart(from)) <= 0}>
          Previous week
        </button>
        <h3 className="flex-1 text-center text-sm font-semibold">{heading}</h3>
        <button type="button" className={NAV_BUTTON} onClick={() => setMonday(addDays(monday, 7))} disabled={compareDays(days[6], to) >= 0}>
          Next week
        </button>
      </div>
      <div className="overflow-x-auto">
        <table className="w-full text-xs tabular-nums">
          <caption className="sr-only">{heading}: time per task and day</caption>
          <thead>
            <tr className="border-b border-neutral-200 dark:border-neutral-600">
              <th scope="col" className="py-1 pr-2 text-left font-semibold">
                Task
              </th>
              {days.map((day) => (
                <th key={dayText(day)} scope="col" className={`px-1 py-1 text-right font-semibold ${inRange(day) ? '' : 'text-neutral-400'}`}>
                  {label(day, 'EEE d')}
                </th>
              ))}
              <th scope="col" className="py-1 pl-2 text-right font-semibold">
                Total
              </th>
            </tr>
          </thead>
          <tbody>
            {rows !== null && grid.rows.length === 0 && (
              <tr>
                <td colSpan={9} className="py-2 text-neutral-500 dark:text-neutral-400">
                  No time in this week.
                </td>
              </tr>
            )}
            {grid.rows.map((row) => (
              <tr key={row.task_id} data-id={row.task_id} className="border-b border-neutral-100 dark:border-neutral-600">
                <th scope="row" className="max-w-[12rem] truncate py-1 pr-2 text-left font-normal" title={row.text}>
                  {row.text}
                </th>
                {row.seconds.map((seconds, i) => (
                  <td key={i} className={`px-1 py-1 text-right ${seconds === 0 ? 'text-neutral-300 dark:text-neutral-500' : ''}`}>
                    {inRange(days[i]) ? (seconds === 0 ? '–' : totalText(seconds)) : ''}
                  </td>
                ))}
                <td className="py-1 pl-2 text-right font-semibold">{totalText(row.total)}</td>
              </tr>
            ))}
          </tbody>
          <tfoot>
            <tr>
              <th scope="row" className="py-1 pr-2 text-left font-semibold">
                Total
              </th>
              {grid.dayTotals.map((seconds, i) => (
                <td key={i} className="px-1 py-1 text-right font-semibold">
                  {inRange(days[i]) ? totalText(seconds) : ''}
                </td>
              ))}
              <td className="py-1 pl-2 text-right font-bold">{totalText(grid.total)}</td>
            </tr>
          </tfoot>
        </table>
      </div>
    </section>
  );
}
