import { memo, useState } from 'react';
import type { ReportDayTotal } from '../../shared/bridge/contract';
import { totalText } from './report';
import { dayOfText } from './reportDays';
import { weekdayLabel } from '../../shared/time/dateText';

/**
 * The range's grand total and its totals per day (London days), above the cards. Kept as drawn
 * while a long report's cards are added below it: a year is 365 days to format.
 */
export const DayTotals = memo(function DayTotals({ grandTotal, days }: { grandTotal: number; days: ReportDayTotal[] }) {
  // Open for a month or less, until the user says otherwise or the range crosses that length.
  // A closed list is not drawn: a year's days are formatted only when someone opens them.
  const short = days.length <= 31;
  const [state, setState] = useState({ short, open: short });
  if (state.short !== short) setState({ short, open: short });
  const open = state.short === short ? state.open : short;
  return (
    <section aria-label="Totals" className="mx-4 mt-2 rounded-lg border border-neutral-200 bg-white px-3 py-2 text-xs dark:border-neutral-600 dark:bg-neutral-800">
      <div className="flex items-center gap-2 text-sm">
        <span className="font-semibold">Total for the range:</span>
        <span data-testid="grand-total" className="rounded-full bg-neutral-200 px-2.5 py-0.5 font-bold tabular-nums dark:bg-neutral-600">
          {totalText(grandTotal)}
        </span>
      </div>
      <details open={open} onToggle={(event) => setState({ short, open: event.currentTarget.open })} className="mt-1">
        <summary className="cursor-pointer select-none text-neutral-500 dark:text-neutral-400">Totals per day</summary>
        {open && (
          <ul aria-label="Totals per day" className="mt-1 flex max-h-24 flex-wrap gap-1 overflow-y-auto tabular-nums">
            {days.map((day) => (
              <li
                key={day.day}
                data-day={day.day}
                className={`rounded border border-neutral-200 px-1.5 py-0.5 dark:border-neutral-600 ${day.seconds === 0 ? 'text-neutral-400 dark:text-neutral-500' : ''}`}
              >
                {weekdayLabel(dayOfText(day.day))}: <span className="font-semibold">{totalText(day.seconds)}</span>
              </li>
            ))}
          </ul>
        )}
      </details>
    </section>
  );
});
