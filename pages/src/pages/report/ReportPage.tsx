import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import DatePicker from 'react-datepicker';
import 'react-datepicker/dist/react-datepicker.css';
import { EntryNote } from '../../components/EntryNoteBox';
import { copyText } from '../../lib/clipboard';
import { databaseText } from '../../lib/failureText';
import { invoke, listen } from '../../lib/contract';
import { latestRequest, showIfLatest } from '../../lib/latestRequest';
import type { Sprint, TimeEntry } from '../../lib/records';
import {
  cardTotalSeconds,
  entryLengthText,
  entrySpanText,
  groupReport,
  reportAsRows,
  reportEntryCount,
  reportRange,
  subCardTotalSeconds,
  totalText,
  type ReportCard,
  type ReportTask,
} from '../../lib/report';
import { dayOfPickerDate, londonDayOf, pickerDate, type CalendarDay } from '../../lib/time/calendarDay';
import { formatUnconverted } from '../../lib/time/london';
import { parseStored } from '../../lib/time/stored';
import { showAlert } from '../../store/notices';
import { EstimateChart } from './EstimateChart';

export const REPORT_NOT_LOADED = 'Could not load the report';

/** A failed read leaves the cards as they were; the notice says why they are empty or old. */
function reportNotLoaded(error: unknown): void {
  console.error('could not load the report:', error);
  showAlert(`${REPORT_NOT_LOADED}: ${databaseText(error)}`);
}

const FIELD_LABEL = 'mb-1 block text-xs font-semibold uppercase tracking-wider text-neutral-500 dark:text-neutral-400';
const SECTION_HEADING = 'mb-1 mt-3 text-xs font-semibold uppercase tracking-wide text-neutral-500 dark:text-neutral-400';

function sprintLabel(sprint: Sprint): string {
  const created = parseStored(sprint.created_at);
  return Number.isFinite(created) ? formatUnconverted(created, 'PPPp') : `Sprint ${sprint.id}`;
}

function EntryRows({ entries, small = false }: { entries: TimeEntry[]; small?: boolean }) {
  return (
    <ul className={`space-y-1 ${small ? 'text-xs' : 'text-sm'}`}>
      {entries.map((entry) => (
        <li key={entry.id} className="flex items-start justify-between gap-4">
          <div className="min-w-0 flex-1">
            <p>{entrySpanText(entry)}</p>
            <EntryNote note={entry.note} />
          </div>
          <span className="shrink-0 tabular-nums text-neutral-600 dark:text-neutral-300">{entryLengthText(entry)}</span>
        </li>
      ))}
    </ul>
  );
}

function SubCard({ sub }: { sub: ReportTask }) {
  return (
    <li className="rounded-md border border-neutral-200 p-2 dark:border-neutral-600">
      <div className="mb-1 flex items-center justify-between gap-2">
        <h4 className="text-sm">{sub.task.text}</h4>
        <span className="rounded-full bg-neutral-200 px-2 text-xs font-semibold tabular-nums dark:bg-neutral-600">
          {totalText(subCardTotalSeconds(sub))}
        </span>
      </div>
      <EntryRows entries={sub.entries} small />
    </li>
  );
}

function Card({ card }: { card: ReportCard }) {
  const total = cardTotalSeconds(card);
  return (
    <article aria-label={card.task.text} className="rounded-lg bg-white p-4 shadow-sm dark:bg-neutral-700">
      <header className="flex items-center justify-between gap-4">
        <h3 className="font-semibold">{card.task.text}</h3>
        <p className="flex shrink-0 items-center gap-2 text-sm">
          <span>Total:</span>
          <span data-testid="card-total" className="rounded-full bg-neutral-200 px-2.5 py-0.5 font-bold tabular-nums dark:bg-neutral-600">
            {totalText(total)}
          </span>
        </p>
      </header>
      {card.entries.length > 0 && (
        <section>
          <h4 className={SECTION_HEADING}>Time Entries</h4>
          <EntryRows entries={card.entries} />
        </section>
      )}
      {card.subtasks.length > 0 && (
        <section>
          <h4 className={SECTION_HEADING}>Subtasks</h4>
          <ul className="space-y-2">
            {card.subtasks.map((sub) => (
              <SubCard key={sub.task.id} sub={sub} />
            ))}
          </ul>
        </section>
      )}
      <EstimateChart estimateMinutes={card.task.time_estimate_in_minutes} spentSeconds={total} />
    </article>
  );
}

type CopyState = { ok: boolean; text: string } | null;

/** The report window ("/report"): time spent per task of one sprint over whole London days. */
export function ReportPage() {
  const [fromDay, setFromDay] = useState<CalendarDay>(() => londonDayOf(Date.now()));
  const [toDay, setToDay] = useState<CalendarDay>(() => londonDayOf(Date.now()));
  const [sprints, setSprints] = useState<Sprint[]>([]);
  const [sprintId, setSprintId] = useState<number | null>(null);
  const [cards, setCards] = useState<ReportCard[]>([]);
  const [copied, setCopied] = useState<CopyState>(null);
  const picked = useRef(false);
  const gate = useMemo(() => latestRequest(), []);
  // Counts changes made outside the window (the terminal, an import): each one reads again.
  const [outsideChanges, setOutsideChanges] = useState(0);

  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let live = true;
    listen('database:changed', () => setOutsideChanges((n) => n + 1)).then(
      (made) => (live ? (unlisten = made) : made()),
      (error: unknown) => console.error('could not subscribe to "database:changed":', error),
    );
    return () => {
      live = false;
      unlisten?.();
    };
  }, []);

  useEffect(() => {
    let live = true;
    invoke('get_sprints').then(
      (list) => live && setSprints(list),
      (error: unknown) => console.error('could not list the sprints:', error),
    );
    invoke('js_get_latest_sprint').then(
      (sprint) => {
        // A sprint the user picked meanwhile stays the one reported on.
        if (live && !picked.current) setSprintId(sprint.id);
      },
      (error: unknown) => live && reportNotLoaded(error),
    );
    return () => {
      live = false;
    };
  }, [outsideChanges]);

  useEffect(() => {
    if (sprintId === null) return;
    showIfLatest(
      gate,
      () => invoke('get_report', { sprintId, ...reportRange(fromDay, toDay) }),
      ([entries, tasks]) => {
        setCards(groupReport(entries, tasks));
        setCopied(null);
      },
    ).catch(reportNotLoaded);
  }, [gate, sprintId, fromDay, toDay, outsideChanges]);

  const copy = useCallback(async () => {
    const rows = reportEntryCount(cards);
    try {
      await copyText(reportAsRows(cards));
      setCopied({ ok: true, text: `Copied ${rows} ${rows === 1 ? 'row' : 'rows'}` });
    } catch (error) {
      console.error('could not copy the report:', error);
      setCopied({ ok: false, text: 'Could not copy the report' });
    }
  }, [cards]);

  const dayField = (id: string, label: string, day: CalendarDay, set: (day: CalendarDay) => void) => (
    <div className="shrink-0">
      <label htmlFor={id} className={FIELD_LABEL}>
        {label}
      </label>
      <DatePicker
        id={id}
        selected={pickerDate(day)}
        // An emptied or half-typed field changes nothing.
        onChange={(date: Date | null) => date && set(dayOfPickerDate(date))}
        dateFormat="dd/MM/yyyy"
        strictParsing
      />
    </div>
  );

  return (
    <div className="flex h-screen flex-col text-neutral-900 dark:text-neutral-100">
      <header className="flex items-end gap-4 border-b border-neutral-300 bg-neutral-100 px-4 py-3 dark:border-neutral-700 dark:bg-neutral-900">
        {dayField('report-from', 'From', fromDay, setFromDay)}
        {dayField('report-to', 'To', toDay, setToDay)}
        <div className="min-w-0 flex-1">
          <label htmlFor="report-sprint" className={FIELD_LABEL}>
            Sprint
          </label>
          <select
            id="report-sprint"
            value={sprintId ?? ''}
            onChange={(event) => {
              picked.current = true;
              setSprintId(Number(event.target.value));
            }}
            className="block w-full rounded-lg border border-neutral-300 bg-white px-2 py-0.5 text-base shadow-sm focus:border-blue-500 focus:outline-none sm:text-sm dark:border-neutral-600 dark:bg-neutral-600"
          >
            {sprints.map((sprint) => (
              <option key={sprint.id} value={sprint.id}>
                {sprintLabel(sprint)}
              </option>
            ))}
          </select>
        </div>
      </header>
      <div className="flex items-center justify-end gap-3 px-4 pt-2 text-xs">
        <span role="status" className={copied?.ok === false ? 'text-red-600 dark:text-red-400' : 'text-neutral-500 dark:text-neutral-400'}>
          {copied?.text}
        </span>
        <button
          type="button"
          onClick={copy}
          disabled={cards.length === 0}
          title="Copy the report as tab-separated rows"
          className="rounded-md border border-neutral-300 bg-white px-2 py-1 font-medium text-neutral-700 shadow-sm hover:bg-neutral-50 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 disabled:cursor-default disabled:opacity-50 dark:border-neutral-600 dark:bg-neutral-700 dark:text-neutral-200 dark:hover:bg-neutral-600"
        >
          Copy report
        </button>
      </div>
      <main className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-4 pt-2">
        {cards.map((card) => (
          <Card key={card.task.id} card={card} />
        ))}
      </main>
    </div>
  );
}
