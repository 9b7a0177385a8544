import { useOutsideChanges } from '../../shared/bridge/useOutsideChanges';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import DatePicker from 'react-datepicker';
import 'react-datepicker/dist/react-datepicker.css';
import { reasonText } from '../../shared/notices/failureText';
import { invoke, type ReportCards, type ReportRangeArgs } from '../../shared/bridge/contract';
import { latestRequest, showIfLatest } from './latestRequest';
import type { Sprint } from '../../shared/bridge/records';
import {
  EMPTY_REPORT,
  ENTRY_PAGE,
  OPEN_ALL_UP_TO,
  entriesByCard,
  type CardEntries,
} from './reportCards';
import { RANGE_PRESETS, compareDays, dayText, dayTotals, matchingPreset, presetRange, weekStart } from './reportDays';
import { dayOfPickerDate, londonDayOf, pickerDate, type CalendarDay } from '../../shared/time/calendarDay';
import { formatUnconverted } from '../../shared/time/london';
import { parseStored } from '../../shared/time/stored';
import { showAlert } from '../../shared/notices/notices';
import { copyReport, saveReportFile, statusAfter } from './reportActions';
import { CardList } from './CardList';
import { DayTotals } from './DayTotals';
import { WeekView } from './WeekView';

export const REPORT_NOT_LOADED = 'Could not load the report';

/** A failed read leaves the cards as they were; the notice says why they are empty or old. */
function reportNotLoaded(error: unknown): void {
  console.error('could not load the report:', error);
  showAlert(`${REPORT_NOT_LOADED}: ${reasonText(error)}`);
}

const FIELD_LABEL = 'mb-1 block text-xs font-semibold uppercase tracking-wider text-neutral-500 dark:text-neutral-400';
const TOOL_BUTTON =
  'rounded-md border border-neutral-300 bg-white px-2 py-1 font-medium text-neutral-700 shadow-sm hover:bg-neutral-50 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 disabled:cursor-default disabled:opacity-50 dark:border-neutral-600 dark:bg-neutral-700 dark:text-neutral-200 dark:hover:bg-neutral-600';
const PRESSED = 'aria-pressed:border-blue-500 aria-pressed:bg-blue-50 aria-pressed:text-blue-700 dark:aria-pressed:bg-blue-900/40 dark:aria-pressed:text-blue-200';

function sprintLabel(sprint: Sprint): string {
  const created = parseStored(sprint.created_at);
  return Number.isFinite(created) ? formatUnconverted(created, 'PPPp') : `Sprint ${sprint.id}`;
}

/** A day as its field shows it, "dd/MM/yyyy". */
function fieldText(day: CalendarDay): string {
  return formatUnconverted(Date.UTC(day.year, day.month - 1, day.day), 'dd/MM/yyyy');
}

type View = 'cards' | 'week';

/** The report window ("/report"): time spent per task of one sprint over whole London days. */
export function ReportPage() {
  const today = useMemo(() => londonDayOf(Date.now()), []);
  const [fromDay, setFromDay] = useState<CalendarDay>(today);
  const [toDay, setToDay] = useState<CalendarDay>(today);
  const [sprints, setSprints] = useState<Sprint[]>([]);
  const [sprintId, setSprintId] = useState<number | null>(null);
  // The last report shown and the range it was asked for (entries are fetched for that range).
  const [shown, setShown] = useState<{ args: ReportRangeArgs; report: ReportCards } | null>(null);
  const [entries, setEntries] = useState<Map<number, CardEntries>>(new Map());
  const [expanded, setExpanded] = useState<Set<number>>(new Set());
  const [status, setStatus] = useState<string | null>(null);
  const [view, setView] = useState<View>('cards');
  const picked = useRef(false);
  const gate = useMemo(() => latestRequest(), []);
  // Each change made outside the window (the terminal, an import) reads again.
  const outsideChanges = useOutsideChanges();
  const backwards = compareDays(fromDay, toDay) > 0;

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
    const args: ReportRangeArgs = { sprintId, fromDay: dayText(fromDay), toDay: dayText(toDay) };
    if (backwards) {
      // Nothing to ask: an answer still on its way must not replace the message either.
      gate.begin();
      setShown({ args, report: EMPTY_REPORT });
      setEntries(new Map());
      setExpanded(new Set());
      setStatus(null);
      return;
    }
    showIfLatest(
      gate,
      async () => {
        const report = await invoke('get_report_cards', args);
        // A report of a usual size opens every card with its entries, fetched in one call; a
        // larger one shows its cards closed and fetches a card's entries when it is opened.
        const openAll = report.entry_count > 0 && report.entry_count <= OPEN_ALL_UP_TO;
        const all = openAll ? await invoke('get_report_entries', { ...args, taskId: null, offset: 0, limit: OPEN_ALL_UP_TO }) : null;
        return { report, all };
      },
      ({ report, all }) => {
        setShown({ args, report });
        const loaded = new Map<number, CardEntries>();
        if (all) {
          for (const [card, list] of entriesByCard(report.cards, all.entries)) loaded.set(card, { entries: list, hasMore: false, loading: false });
        }
        setEntries(loaded);
        setExpanded(new Set(all ? report.cards.map((card) => card.task_id) : []));
        setStatus(null);
      },
    ).catch(reportNotLoaded);
  }, [gate, sprintId, fromDay, toDay, backwards, outsideChanges]);

  const current = useRef(shown);
  current.current = shown;

  const loadEntries = useCallback(
    (taskId: number, offset: number) => {
      const asked = current.current;
      if (!asked) return;
      setEntries((map) => new Map(map).set(taskId, { entries: map.get(taskId)?.entries ?? [], hasMore: false, loading: true }));
      invoke('get_report_entries', { ...asked.args, taskId, offset, limit: ENTRY_PAGE }).then(
        (page) => {
          // An answer for a report no longer shown is dropped.
          if (current.current !== asked) return;
          setEntries((map) => {
            const before = offset === 0 ? [] : (map.get(taskId)?.entries ?? []);
            return new Map(map).set(taskId, { entries: [...before, ...page.entries], hasMore: page.has_more, loading: false });
          });
        },
        (error: unknown) => {
          console.error('could not load the entries of a card:', error);
          if (current.current !== asked) return;
          setEntries((map) => {
            const next = new Map(map);
            const had = map.get(taskId);
            if (had && had.entries.length > 0) next.set(taskId, { ...had, loading: false, hasMore: true });
            else next.delete(taskId);
            return next;
          });
        },
      );
    },
    [],
  );

  const loadedCards = useRef(entries);
  loadedCards.current = entries;
  const openCards = useRef(expanded);
  openCards.current = expanded;
  // Stable, so drawing another batch of cards leaves the cards already drawn alone.
  const toggle = useCallback(
    (taskId: number) => {
      const opening = !openCards.current.has(taskId);
      setExpanded((set) => {
        const next = new Set(set);
        if (opening) next.add(taskId);
        else next.delete(taskId);
        return next;
      });
      if (opening && !loadedCards.current.has(taskId)) loadEntries(taskId, 0);
    },
    [loadEntries],
  );
  const more = useCallback((taskId: number) => loadEntries(taskId, loadedCards.current.get(taskId)?.entries.length ?? 0), [loadEntries]);

  const report = shown?.report ?? EMPTY_REPORT;
  const days = useMemo(() => dayTotals(fromDay, toDay, report.days), [fromDay, toDay, report.days]);
  const rangeArgs = shown?.args ?? null;

  const copy = useCallback(async () => {
    if (!rangeArgs) return;
    const output = await copyReport(rangeArgs, report.entry_count);
    setStatus((shown) => statusAfter(output, shown));
  }, [rangeArgs, report.entry_count]);

  const save = useCallback(async () => {
    if (!rangeArgs) return;
    const output = await saveReportFile(rangeArgs);
    setStatus((shown) => statusAfter(output, shown));
  }, [rangeArgs]);

  const setRange = (from: CalendarDay, to: CalendarDay) => {
    setFromDay(from);
    setToDay(to);
  };
  const preset = matchingPreset({ from: fromDay, to: toDay }, today);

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

  const noTime = !backwards && shown !== null && report.cards.length === 0;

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
      <div className="flex flex-wrap items-center gap-2 px-4 pt-2 text-xs">
        <div role="group" aria-label="Quick ranges" className="flex flex-wrap gap-1">
          {RANGE_PRESETS.map((name) => (
            <button
              key={name}
              type="button"
              aria-pressed={preset === name}
              onClick={() => {
                const range = presetRange(name, today);
                setRange(range.from, range.to);
              }}
              className={`${TOOL_BUTTON} ${PRESSED}`}
            >
              {name}
            </button>
          ))}
        </div>
        <div role="group" aria-label="View" className="flex gap-1">
          {(['cards', 'week'] as const).map((name) => (
            <button key={name} type="button" aria-pressed={view === name} onClick={() => setView(name)} className={`${TOOL_BUTTON} ${PRESSED}`}>
              {name === 'cards' ? 'Cards' : 'Week'}
            </button>
          ))}
        </div>
        <span aria-hidden="true" className="flex-1" />
        <button
          type="button"
          onClick={copy}
          disabled={report.cards.length === 0}
          title="Copy the report as tab-separated rows"
          className={TOOL_BUTTON}
        >
          Copy report
        </button>
        <button
          type="button"
          onClick={save}
          disabled={report.cards.length === 0}
          title="Save the report as a CSV or JSON file"
          className={TOOL_BUTTON}
        >
          Save report
        </button>
      </div>
      {/* On a line of its own, wrapped anywhere: a saved file's whole path is read, never cut. */}
      <p role="status" className="px-4 text-right text-xs text-neutral-500 [overflow-wrap:anywhere] dark:text-neutral-400">
        {status}
      </p>
      {!backwards && report.cards.length > 0 && rangeArgs && (
        <DayTotals grandTotal={report.total_seconds} days={days} />
      )}
      <main className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-4 pt-2">
        {backwards && (
          <p role="alert" className="rounded-md border border-amber-300 bg-amber-50 p-3 text-sm text-amber-900 dark:border-amber-700 dark:bg-amber-950 dark:text-amber-100">
            The From day ({fieldText(fromDay)}) is after the To day ({fieldText(toDay)}): pick a From day on or before the To day.
          </p>
        )}
        {noTime && <p className="p-3 text-sm text-neutral-500 dark:text-neutral-400">No time was recorded on this sprint between these days.</p>}
        {view === 'week' && !backwards && rangeArgs && report.cards.length > 0 && (
          <WeekView args={rangeArgs} from={fromDay} to={toDay} firstWeek={weekStart(fromDay)} cards={report.cards} />
        )}
        {view === 'cards' && (
          <CardList cards={report.cards} expanded={expanded} entries={entries} onToggle={toggle} onMore={more} />
        )}
      </main>
    </div>
  );
}
