// The strip under the header: today's working hours on London's wall clock, a coloured segment
// for each time entry started today and a segment for each gap between them. It only reads.
// The items are computed again when the entries or tasks change and at each turn of the minute,
// so the last gap grows and a new day starts empty while the window stays open.
import { memo, useCallback, useMemo, useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { useMinuteNow } from './useMinuteNow';
import type { TaskNode, TimeEntry } from '../../shared/bridge/records';
import { runningInterval, type RunningInterval } from './timers';
import { minutesText } from '../../shared/time/elapsed';
import { londonWallClock } from '../../shared/time/london';
import {
  HOUR_MARKS,
  RUNNING_ITEM_ID,
  entryItems,
  gapItems,
  placement,
  runningItem,
  sameTaskNames,
  tooltipTimeFormat,
  withRunningItem,
  workingDayOf,
  type EntryItem,
  type GapItem,
  type WorkingDay,
} from './timeline';
import { entryColour } from './timelineColors';
import { useMainStore } from '../taskList/mainStore';
import { useTracking } from './trackingStore';

export interface DayTimelineProps {
  timeEntries: readonly TimeEntry[] | null | undefined;
  tasks: readonly TaskNode[];
  /** The timer that runs on a task of these entries' sprint, drawn up to the current minute. */
  running?: RunningInterval | null;
}

/** What the pointer is over: held by key, so a recomputation keeps the tooltip current. */
type Hovered = { kind: 'entry'; id: number } | { kind: 'gap'; start: number } | null;

interface Pointer {
  x: number;
  y: number;
}

interface PointerHandlers {
  enter: (hovered: Hovered, event: MouseEvent) => void;
  move: (event: MouseEvent) => void;
  leave: (hovered: Hovered) => void;
}

// The user's locale, London's wall clock.
const clockTime = tooltipTimeFormat();

function segmentStyle(start: number, end: number, day: WorkingDay) {
  const { left, width } = placement(start, end, day);
  return { left: `${left}%`, width: `${width}%` };
}

// Segments are drawn again only when their own item changes: at each minute only the last gap
// grows, and a day of many entries is not drawn anew for it.
const EntrySegment = memo(function EntrySegment({ item, day, on }: { item: EntryItem; day: WorkingDay; on: PointerHandlers }) {
  const key: Hovered = { kind: 'entry', id: item.id };
  return (
    <div
      role="img"
      aria-label={`${item.taskName}, ${clockTime(item.startTime)} to ${clockTime(item.endTime)} London time${item.id === RUNNING_ITEM_ID ? ', running' : ''}`}
      data-testid="timeline-entry"
      data-task-id={item.taskId}
      className={`absolute top-0 h-full cursor-pointer opacity-80 transition-opacity duration-150 hover:opacity-100 ${entryColour(item.taskId)}`}
      style={segmentStyle(item.startTime, item.endTime, day)}
      onMouseEnter={(event) => on.enter(key, event)}
      onMouseMove={on.move}
      onMouseLeave={() => on.leave(key)}
    />
  );
});

const GapSegment = memo(
  function GapSegment({ item, day, on }: { item: GapItem; day: WorkingDay; on: PointerHandlers }) {
    const key: Hovered = { kind: 'gap', start: item.startTime };
    return (
      <div
        role="img"
        aria-label={`Gap: ${minutesText(item.durationMinutes)}, ${clockTime(item.startTime)} to ${clockTime(item.endTime)} London time`}
        data-testid="timeline-gap"
        className="absolute top-0 h-full cursor-pointer bg-transparent hover:bg-neutral-400/30 dark:hover:bg-neutral-600/30"
        style={segmentStyle(item.startTime, item.endTime, day)}
        onMouseEnter={(event) => on.enter(key, event)}
        onMouseMove={on.move}
        onMouseLeave={() => on.leave(key)}
      />
    );
  },
  // Gaps are computed afresh each minute; one that did not change is the same gap.
  (a, b) =>
    a.day === b.day &&
    a.on === b.on &&
    a.item.startTime === b.item.startTime &&
    a.item.endTime === b.item.endTime &&
    a.item.durationMinutes === b.item.durationMinutes,
);

function Tooltip({ pointer, children }: { pointer: Pointer; children: ReactNode }) {
  return (
    <div
      role="tooltip"
      className="pointer-events-none fixed z-50 whitespace-nowrap rounded bg-black px-2 py-1 text-xs text-white shadow-lg"
      style={{ left: pointer.x + 10, top: pointer.y - 30 }}
    >
      {children}
    </div>
  );
}

/** "09:00–10:15 London time": the times are London's whatever the machine's zone. */
function TimesLine({ start, end }: { start: number; end: number }) {
  return (
    <div className="text-neutral-300">
      {clockTime(start)}–{clockTime(end)} London time
    </div>
  );
}

const sameHovered = (a: Hovered, b: Hovered) =>
  a !== null && b !== null && (a.kind === 'entry' ? b.kind === 'entry' && a.id === b.id : b.kind === 'gap' && a.start === b.start);

export const DayTimeline = memo(function DayTimeline({ timeEntries, tasks, running = null }: DayTimelineProps) {
  const now = useMinuteNow();
  const today = londonWallClock(now);
  // The entries are picked again only for new entries or tasks or a new London date; the minute
  // itself moves only the last gap.
  const day = useMemo(() => workingDayOf(today.year, today.month, today.day), [today.year, today.month, today.day]);
  const stored = useMemo(() => entryItems(timeEntries ?? [], tasks, day), [timeEntries, tasks, day]);
  // The running timer's item is the one item made anew each minute.
  const entries = useMemo(
    () => withRunningItem(stored, runningItem(running, tasks, day, now)),
    [stored, running, tasks, day, now],
  );
  const gaps = useMemo(() => gapItems(entries, day, now), [entries, day, now]);
  const [hovered, setHovered] = useState<Hovered>(null);
  const [pointer, setPointer] = useState<Pointer>({ x: 0, y: 0 });

  const track = useCallback((event: MouseEvent) => setPointer({ x: event.clientX, y: event.clientY }), []);
  const on = useMemo<PointerHandlers>(
    () => ({
      enter: (item, event) => {
        setHovered(item);
        track(event);
      },
      move: track,
      leave: (item) => setHovered((current) => (sameHovered(current, item) ? null : current)),
    }),
    [track],
  );

  const hoveredEntry = hovered?.kind === 'entry' ? entries.find((e) => e.id === hovered.id) : undefined;
  const hoveredGap = hovered?.kind === 'gap' ? gaps.find((g) => g.startTime === hovered.start) : undefined;

  return (
    <div
      role="group"
      aria-label="Today's tracked time"
      data-testid="day-timeline"
      className="relative h-2 w-full shrink-0 overflow-hidden bg-neutral-300 dark:bg-neutral-900"
    >
      {HOUR_MARKS.map((left) => (
        <div
          key={left}
          aria-hidden="true"
          className="absolute top-0 h-full w-px bg-neutral-200 dark:bg-neutral-700"
          // The 17:00 mark is drawn just inside the right end, where the strip would clip it.
          style={{ left: `${left}%`, transform: left === 100 ? 'translateX(-100%)' : undefined }}
        />
      ))}
      {gaps.map((gap) => (
        <GapSegment key={`gap-${gap.startTime}`} item={gap} day={day} on={on} />
      ))}
      {entries.map((entry) => (
        <EntrySegment key={entry.id === RUNNING_ITEM_ID ? 'entry-running' : `entry-${entry.id}`} item={entry} day={day} on={on} />
      ))}
      {hoveredEntry && (
        <Tooltip pointer={pointer}>
          <div>{hoveredEntry.taskName}</div>
          <TimesLine start={hoveredEntry.startTime} end={hoveredEntry.endTime} />
        </Tooltip>
      )}
      {!hoveredEntry && hoveredGap && (
        <Tooltip pointer={pointer}>
          <div>
            <span className="text-neutral-400">Gap: </span>
            {minutesText(hoveredGap.durationMinutes)}
          </div>
          <TimesLine start={hoveredGap.startTime} end={hoveredGap.endTime} />
        </Tooltip>
      )}
    </div>
  );
});

/**
 * The sprint's task tree as the strip needs it: the same tree for as long as the names stay the
 * same, so a move in a long sprint does not go through every entry again.
 */
function useNamedTasks(): TaskNode[] {
  const tasks = useMainStore((state) => state.tasks);
  const kept = useRef(tasks);
  if (!sameTaskNames(kept.current, tasks)) kept.current = tasks;
  return kept.current;
}

/**
 * The strip fed from the main window's store. It reads the two fields itself, so a change of the
 * entries redraws the strip without redrawing the page around it.
 */
export function StoreDayTimeline() {
  const timeEntries = useMainStore((state) => state.timeEntries);
  const tasks = useNamedTasks();
  const shownId = useMainStore((state) => state.sprint?.id ?? null);
  // The strip shows the sprint on display: a timer running in another sprint is not its own.
  const trackedSprint = useTracking((state) => (state.sprint?.id === shownId ? state.sprint : null));
  const running = useMemo(() => runningInterval(trackedSprint), [trackedSprint]);
  return <DayTimeline timeEntries={timeEntries} tasks={tasks} running={running} />;
}
