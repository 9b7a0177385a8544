import { ChevronRightIcon } from '@heroicons/react/20/solid';
import { memo, useId } from 'react';
import { EntryNote } from '../../shared/ui/EntryNoteBox';
import type { ReportCardTotals, ReportSubtaskTotals } from '../../shared/bridge/contract';
import type { TimeEntry } from '../../shared/bridge/records';
import { entryLengthText, entrySpanText, totalText } from './report';
import { cardEntryCount, entriesOfCard, type CardEntries } from './reportCards';
import { EstimateChart } from './EstimateChart';

const SECTION_HEADING = 'mb-1 mt-3 text-xs font-semibold uppercase tracking-wide text-neutral-500 dark:text-neutral-400';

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

function SubCard({ sub, entries }: { sub: ReportSubtaskTotals; entries: TimeEntry[] }) {
  return (
    <li className="rounded-md border border-neutral-200 p-2 dark:border-neutral-600">
      <div className="mb-1 flex items-center justify-between gap-2">
        <h4 className="text-sm">{sub.text}</h4>
        <span className="rounded-full bg-neutral-200 px-2 text-xs font-semibold tabular-nums dark:bg-neutral-600">
          {totalText(sub.seconds)}
        </span>
      </div>
      <EntryRows entries={entries} small />
    </li>
  );
}

/**
 * One top-level task of the report: its title opens and closes the card (a disclosure button),
 * its total is the core's. An open card lists the entries loaded so far.
 */
export const Card = memo(function Card({
  card,
  expanded,
  entries,
  onToggle,
  onMore,
}: {
  card: ReportCardTotals;
  expanded: boolean;
  entries: CardEntries | undefined;
  onToggle: (taskId: number) => void;
  onMore: (taskId: number) => void;
}) {
  const bodyId = useId();
  const { own, subtasks } = entriesOfCard(card, entries?.entries ?? []);
  const loaded = entries?.entries.length ?? 0;
  return (
    <article
      aria-label={card.text}
      data-id={card.task_id}
      // A card out of sight is neither laid out nor painted (it stays in the accessibility tree
      // and in find-in-page): a long report costs the browser about what a screenful does.
      className="rounded-lg bg-white p-4 shadow-sm [contain-intrinsic-size:auto_7rem] [content-visibility:auto] dark:bg-neutral-700"
    >
      <header className="flex items-center justify-between gap-4">
        <h3 className="min-w-0 font-semibold">
          <button
            type="button"
            aria-expanded={expanded}
            aria-controls={bodyId}
            onClick={() => onToggle(card.task_id)}
            className="group flex items-center gap-1 rounded text-left focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500"
          >
            <ChevronRightIcon aria-hidden="true" className={`h-4 w-4 shrink-0 text-neutral-400 transition-transform ${expanded ? 'rotate-90' : ''}`} />
            {card.text}
          </button>
        </h3>
        <p className="flex shrink-0 items-center gap-2 text-sm">
          <span>Total:</span>
          <span data-testid="card-total" className="rounded-full bg-neutral-200 px-2.5 py-0.5 font-bold tabular-nums dark:bg-neutral-600">
            {totalText(card.total_seconds)}
          </span>
        </p>
      </header>
      {expanded && (
        <div id={bodyId}>
          {card.entry_count > 0 && (
            <section>
              <h4 className={SECTION_HEADING}>Time Entries</h4>
              <EntryRows entries={own} />
            </section>
          )}
          {card.subtasks.length > 0 && (
            <section>
              <h4 className={SECTION_HEADING}>Subtasks</h4>
              <ul className="space-y-2">
                {subtasks.map(({ sub, entries: list }) => (
                  <SubCard key={sub.task_id} sub={sub} entries={list} />
                ))}
              </ul>
            </section>
          )}
          {entries?.loading && <div className="mt-2 text-xs text-neutral-500 dark:text-neutral-400">Loading entries…</div>}
          {entries?.hasMore && !entries.loading && (
            <button
              type="button"
              onClick={() => onMore(card.task_id)}
              className="mt-2 text-xs font-medium text-blue-700 underline-offset-2 hover:underline focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:text-blue-300"
            >
              Show more entries ({loaded} of {cardEntryCount(card)} shown)
            </button>
          )}
        </div>
      )}
      <EstimateChart estimateMinutes={card.time_estimate_in_minutes} spentSeconds={card.total_seconds} />
    </article>
  );
});
