import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { flushSync } from 'react-dom';
import type { ReportCardTotals } from '../../shared/bridge/contract';
import { FIRST_CARDS, nextBatchSize } from './reportBatches';
import type { CardEntries } from './reportCards';
import { Card } from './ReportCard';

/**
 * The report's cards. A year's report holds thousands: the first screenful is drawn with the
 * answer and the rest in batches after it, each in a task of its own sized to what the last one
 * took, so the window shows the report at once and its thread (every window's) is never held
 * for long. Only this list is drawn again for a batch, not the page's fields around it.
 */
export const CardList = memo(function CardList({
  cards,
  expanded,
  entries,
  onToggle,
  onMore,
}: {
  cards: readonly ReportCardTotals[];
  expanded: ReadonlySet<number>;
  entries: ReadonlyMap<number, CardEntries>;
  onToggle: (taskId: number) => void;
  onMore: (taskId: number) => void;
}) {
  const [drawn, setDrawn] = useState({ cards, count: FIRST_CARDS });
  // Another answer starts again from the first screenful.
  if (drawn.cards !== cards) setDrawn({ cards, count: FIRST_CARDS });
  const batch = useRef(FIRST_CARDS);
  const batchStarted = useRef<number | null>(null);
  const last = useRef<HTMLDivElement>(null);

  useLayoutEffect(() => {
    const started = batchStarted.current;
    if (started === null) return;
    batchStarted.current = null;
    // The browser's style and layout of the new cards are taken here, in the batch's own task,
    // so that what the batch cost is measured whole and the next one is sized by it.
    last.current?.getBoundingClientRect();
    batch.current = nextBatchSize(batch.current, performance.now() - started);
  }, [drawn]);

  useEffect(() => {
    if (drawn.count >= cards.length) return;
    const next = setTimeout(() => {
      batchStarted.current = performance.now();
      flushSync(() => setDrawn((now) => ({ cards: now.cards, count: now.count + batch.current })));
    }, 0);
    return () => clearTimeout(next);
  }, [drawn, cards.length]);

  return (
    <>
      {cards.slice(0, drawn.count).map((card) => (
        <Card
          key={card.task_id}
          card={card}
          expanded={expanded.has(card.task_id)}
          entries={entries.get(card.task_id)}
          onToggle={onToggle}
          onMore={onMore}
        />
      ))}
      <div ref={last} aria-hidden="true" className="h-0 shrink-0" />
    </>
  );
});
