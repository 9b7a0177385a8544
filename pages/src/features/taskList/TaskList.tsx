// The sprint's tasks as a tree a user can reorder by dragging a row (two levels, a 30 px sideways
// pull changes the level, Escape cancels) or from the keyboard. Only the rows on screen are
// drawn: the list is one flat run of rows (taskRows.ts) in a windowed list, and the drag works on
// that run, so a sprint of thousands of rows costs about what a small one does.
import {
  DndContext,
  DragOverlay,
  PointerSensor,
  useDraggable,
  useSensor,
  useSensors,
  type Announcements,
  type DragMoveEvent,
  type DragStartEvent,
} from '@dnd-kit/core';
import {
  defaultRangeExtractor,
  observeElementRect as observeRect,
  useVirtualizer,
  type Range,
  type Rect,
  type Virtualizer,
} from '@tanstack/react-virtual';
import {
  memo,
  useCallback,
  useDeferredValue,
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type MutableRefObject,
  type ReactNode,
  type RefObject,
} from 'react';
import { moveForKey, TaskMovesContext, type TaskMoves } from './TaskMoves';
import { TaskRow } from './TaskRow';
import { focusIsLost } from '../../shared/ui/useFocusReturn';
import { arrangementOf, moveOver, pathOf, placeText, pullTo, shiftLevel, spokenName, startPull, type Pull } from './listDrag';
import type { TaskNode } from '../../shared/bridge/records';
import { moveTask, type Arrangement, type KeyboardMove } from './reorder';
import type { Settings } from '../../shared/settings/settings';
import { visibleRows, type TaskRowModel } from './taskRows';
import { filterTasks } from './taskSearch';
import { useMainStore } from './mainStore';
import { applyDrop, toggleTracking } from './taskActions';
import { startEdgeScroll } from './edgeScroll';

/** A list this short is drawn whole, so nothing a user may reach for is missing from the page. */
const DRAW_WHOLE_UP_TO = 60;
/** Rows drawn beyond each edge of the screen, so a quick scroll does not show blank space. */
const OVERSCAN = 8;
/**
 * A row's height as drawn, without the gap: the time button is its tallest part. Rows drawn at
 * another height are measured, but each one that differs has the list work out every row's
 * place again, so the guess is the common height.
 */
const ROW_HEIGHT_PX = 62;
const COMPACT_ROW_HEIGHT_PX = 30;
/** The space between two rows, also above a group's first sub-task. */
const ROW_GAP_PX = 10;
/** When the page has no size yet (not laid out, or a test's document), a window's worth of rows. */
const FALLBACK_RECT: Rect = { width: 1024, height: 1024 };

export function CollapseToggle({ collapsed, text, onToggle }: { collapsed: boolean; text: string; onToggle: () => void }) {
  return (
    <button
      type="button"
      aria-expanded={!collapsed}
      aria-label={`${collapsed ? 'Show' : 'Hide'} the sub-tasks of ${text}`}
      onClick={onToggle}
      className="collapse-toggle flex h-5 w-5 shrink-0 items-center justify-center rounded text-[#979797] focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500"
      data-collapsed={collapsed}
    >
      <svg viewBox="0 0 20 20" className="h-5 w-5" aria-hidden="true">
        <rect x="4" y="9" width="12" height="2" fill="currentColor" />
        {collapsed && <rect x="9" y="4" width="2" height="12" fill="currentColor" />}
      </svg>
    </button>
  );
}

/** Where a drag stands: the tree as it would be dropped now, and the pointer's pull and row. */
interface DragState {
  id: number;
  items: TaskNode[];
  dirty: boolean;
  pull: Pull;
  /** The row last entered: a row acts once when the pointer comes onto it, as on entering it. */
  overId: number | null;
  height: number;
}

function pointerOf(event: DragStartEvent | DragMoveEvent): { x: number; y: number } {
  const start = event.activatorEvent as PointerEvent;
  const delta = 'delta' in event ? event.delta : { x: 0, y: 0 };
  return { x: start.clientX + delta.x, y: start.clientY + delta.y };
}

/** The row under the pointer; the copy following the pointer lets it through. */
function rowUnder(x: number, y: number): number | null {
  const row = document.elementFromPoint(x, y)?.closest<HTMLElement>('[data-row]');
  return row ? Number(row.dataset.row) : null;
}

function nodeIn(items: readonly TaskNode[], id: number): TaskNode | undefined {
  const path = pathOf(items, id);
  if (!path) return undefined;
  return path.length === 1 ? items[path[0]] : (items[path[0]].children ?? [])[path[1]];
}

/** The part of the list's scrolling area not covered by the active task bar. */
function visibleBand(scroller: HTMLElement): { top: number; bottom: number } {
  const { top, bottom } = scroller.getBoundingClientRect();
  const bar = document.querySelector('[data-testid="active-task-bar"]')?.getBoundingClientRect();
  return { top, bottom: bar ? Math.min(bottom, bar.top) : bottom };
}

/** A click that ends a drag is not a press on the row's buttons. */
function swallowNextClick(): void {
  const swallow = (event: Event) => {
    event.stopPropagation();
    event.preventDefault();
  };
  window.addEventListener('click', swallow, { capture: true, once: true });
  setTimeout(() => window.removeEventListener('click', swallow, { capture: true }), 0);
}

/** The place a dragged row leaves behind, as tall as the row. */
function Placeholder({ height }: { height: number }) {
  return <div aria-hidden="true" className="task-placeholder" style={{ height }} />;
}

interface RowProps {
  row: TaskRowModel;
  preferences: Partial<Settings>;
  collapsed: boolean;
  tabbable: boolean;
  draggable: boolean;
}

/** The row's box is the drag handle: pressing anywhere on it and moving the pointer picks it up. */
const DraggableRow = memo(function DraggableRow({ row, preferences, collapsed, tabbable, draggable }: RowProps) {
  const { task } = row;
  const { setNodeRef, listeners } = useDraggable({ id: task.id, disabled: !draggable });
  const onToggle = useCallback(() => useMainStore.getState().setCollapsed(task.id, !collapsed), [task.id, collapsed]);
  const collapseIcon: ReactNode = row.hasChildren ? (
    <CollapseToggle collapsed={collapsed} text={task.text} onToggle={onToggle} />
  ) : undefined;
  return (
    <div ref={setNodeRef} {...listeners} className="touch-none">
      <TaskRow task={task} preferences={preferences} index={task.order} collapseIcon={collapseIcon} tabbable={tabbable} />
    </div>
  );
});

/** Focus follows a task moved from the keyboard to its new row. */
function focusRowOf(taskId: number): void {
  requestAnimationFrame(() => document.querySelector<HTMLElement>(`[data-row="${taskId}"]`)?.focus());
}

/** Lets the list's owner put the focus on a task's row, drawn or not. */
type FocusRow = (taskId: number) => void;

/** How long after its last notch a turn of the wheel counts as over. */
const WHEEL_TURN_MS = 1000;

/**
 * The row the wheel's notches are going to. The engine sends every notch of one turn to the
 * element the first notch was over; once that row was scrolled out of the drawn range and taken
 * off the page, the notches after it went nowhere and the list stopped after a dozen. So that
 * row stays drawn until the wheel rests. When the notches come slowly (a busy machine), the
 * engine starts a new turn on the row then under the pointer, and that row is kept instead.
 */
function useWheelRow(list: RefObject<HTMLElement>): number | null {
  const [row, setRow] = useState<number | null>(null);
  useEffect(() => {
    const scroller = list.current?.parentElement;
    if (!scroller) return;
    let kept: number | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onWheel = (event: WheelEvent) => {
      const target = event.target instanceof Element ? event.target.closest<HTMLElement>('[data-row]') : null;
      const notchRow = target ? Number(target.dataset.row) : null;
      if (notchRow !== kept) {
        kept = notchRow;
        setRow(notchRow);
      }
      clearTimeout(timer);
      timer = setTimeout(() => {
        kept = null;
        setRow(null);
      }, WHEEL_TURN_MS);
    };
    scroller.addEventListener('wheel', onWheel, { passive: true, capture: true });
    return () => {
      scroller.removeEventListener('wheel', onWheel, { capture: true });
      clearTimeout(timer);
    };
  }, [list]);
  return row;
}

interface TreeRowsProps {
  rows: TaskRowModel[];
  indexOf: ReadonlyMap<number, number>;
  hidden: ReadonlySet<number>;
  collapsed: ReadonlySet<number>;
  editing: number | null;
  drag: DragState | null;
  preferences: Partial<Settings>;
  moves: TaskMoves;
  /** Filled with the function that focuses a row, for the owner's keyboard moves. */
  focusRow: MutableRefObject<FocusRow | null>;
}

/**
 * The rows on screen, in a windowed list. Scrolling redraws this part only: the drag context
 * around it, and so every drawn row, stays as it is.
 */
function TreeRows({ rows, indexOf, hidden, collapsed, editing, drag, preferences, moves, focusRow: focusApi }: TreeRowsProps) {
  // One tab stop: the row that last had the focus (the first row until then).
  const [focusedId, setFocusedId] = useState<number | null>(null);
  const tabStop = focusedId !== null && indexOf.has(focusedId) ? focusedId : (rows[0]?.task.id ?? null);
  const dragId = drag?.id ?? null;

  const list = useRef<HTMLDivElement>(null);
  const wheelRow = useWheelRow(list);
  const compact = preferences.compactMode === true;
  // Kept the same from one drawing to the next: a new function would have the list work out
  // the place of every row again, thousands of them, on each frame of a scroll.
  const estimateSize = useCallback(() => (compact ? COMPACT_ROW_HEIGHT_PX : ROW_HEIGHT_PX) + ROW_GAP_PX, [compact]);
  const getItemKey = useCallback((i: number) => rows[i].task.id, [rows]);
  const rangeExtractor = useCallback(
    (range: Range) => {
      if (range.count <= DRAW_WHOLE_UP_TO) return Array.from({ length: range.count }, (_, i) => i);
      // The dragged row, the row holding the focus and the row a wheel turn began on stay drawn
      // when scrolled away.
      const keep = new Set(defaultRangeExtractor(range));
      for (const id of [dragId, tabStop, wheelRow]) {
        const i = id == null ? undefined : indexOf.get(id);
        if (i !== undefined) keep.add(i);
      }
      return [...keep].sort((a, b) => a - b);
    },
    [indexOf, tabStop, dragId, wheelRow],
  );
  const virtualizer = useVirtualizer({
    count: rows.length,
    // The list sits in the page's scrolling area, which also holds its padding.
    getScrollElement: () => list.current?.parentElement ?? null,
    estimateSize,
    getItemKey,
    overscan: OVERSCAN,
    scrollMargin: list.current?.offsetTop ?? 0,
    initialRect: FALLBACK_RECT,
    observeElementRect,
    measureElement: measureRow,
    rangeExtractor,
  });

  const focusRow = useCallback(
    (id: number) => {
      const i = indexOf.get(id);
      if (i === undefined) return;
      setFocusedId(id);
      virtualizer.scrollToIndex(i, { align: 'auto' });
      focusRowOf(id);
    },
    [indexOf, virtualizer],
  );
  focusApi.current = (id: number) => {
    setFocusedId(id);
    focusRowOf(id);
  };

  // Where the focused row stood, so that when it goes (deleted) the row now in its place, or the
  // last one, takes the focus instead of the page's body.
  const lastFocused = useRef<{ id: number; index: number } | null>(null);
  useEffect(() => {
    const at = focusedId === null ? undefined : indexOf.get(focusedId);
    if (focusedId !== null && at !== undefined) {
      lastFocused.current = { id: focusedId, index: at };
      return;
    }
    const last = lastFocused.current;
    if (!last || indexOf.has(last.id) || rows.length === 0 || !focusIsLost()) return;
    lastFocused.current = null;
    focusRow(rows[Math.min(last.index, rows.length - 1)].task.id);
  }, [focusedId, indexOf, rows, focusRow]);

  // Arrow keys move between rows, as in any tree: up and down, right opens a group or enters
  // it, left closes it or goes to the group's head; Alt with an arrow moves the task itself.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.defaultPrevented || event.target instanceof HTMLInputElement) return;
    const element = (event.target as HTMLElement).closest<HTMLElement>('[data-row]');
    if (!element) return;
    const id = Number(element.dataset.row);
    const i = indexOf.get(id);
    if (i === undefined) return;
    const row = rows[i];
    const move = moveForKey(event);
    if (move) {
      if (moves.canMove(id, move)) {
        event.preventDefault();
        moves.move(id, move);
      }
      return;
    }
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const { setCollapsed } = useMainStore.getState();
    const go = (target: TaskRowModel | undefined) => {
      event.preventDefault();
      if (target) focusRow(target.task.id);
    };
    switch (event.key) {
      case 'ArrowDown':
        return go(rows[i + 1]);
      case 'ArrowUp':
        return go(rows[i - 1]);
      case 'Home':
        return go(rows[0]);
      case 'End':
        return go(rows[rows.length - 1]);
      case 'ArrowRight':
        event.preventDefault();
        if (row.hasChildren && collapsed.has(id)) setCollapsed(id, false);
        else if (row.hasChildren) focusRow(rows[i + 1].task.id);
        return;
      case 'ArrowLeft':
        event.preventDefault();
        if (row.parentId !== null) focusRow(row.parentId);
        else if (row.hasChildren && !collapsed.has(id)) setCollapsed(id, true);
        return;
      case ' ':
        // Space on the row itself starts or stops its task, as its play button does; on one of
        // the row's buttons it presses that button.
        if (event.target !== element) return;
        event.preventDefault();
        void toggleTracking(row.task);
        return;
    }
  };

  const items = virtualizer.getVirtualItems();
  return (
    <div
      ref={list}
      role="tree"
      aria-label="Sprint tasks"
      className="task-list relative w-full"
      style={{ height: virtualizer.getTotalSize() }}
      onKeyDown={onKeyDown}
      onFocus={(event) => {
        const row = (event.target as HTMLElement).closest<HTMLElement>('[data-row]');
        if (row) setFocusedId(Number(row.dataset.row));
      }}
    >
      {items.map((item) => {
        const row = rows[item.index];
        const id = row.task.id;
        return (
          <div
            key={item.key}
            ref={virtualizer.measureElement}
            data-index={item.index}
            data-row={id}
            role="treeitem"
            aria-level={row.depth + 1}
            aria-setsize={row.setSize}
            aria-posinset={row.index + 1}
            aria-expanded={row.hasChildren ? !hidden.has(id) : undefined}
            aria-label={row.task.text}
            tabIndex={id === tabStop ? 0 : -1}
            // Each row is laid over the list on its own; the row holding the focus (and so an
            // open menu, which hangs over the rows below it) is drawn above the others.
            className={`absolute left-0 top-0 w-full focus:outline-none focus-within:z-10 ${row.depth === 1 ? 'pl-10' : ''}`}
            style={{ transform: `translateY(${item.start - virtualizer.options.scrollMargin}px)`, paddingBottom: ROW_GAP_PX }}
          >
            {drag?.id === id ? (
              <Placeholder height={drag.height} />
            ) : (
              <DraggableRow
                row={row}
                preferences={preferences}
                collapsed={collapsed.has(id)}
                tabbable={id === tabStop}
                draggable={editing !== id}
              />
            )}
          </div>
        );
      })}
    </div>
  );
}

/**
 * A row's height as the size watcher reports it. Before its first report (a row just drawn) the
 * height known for it stands: asking the page would have it lay out mid-frame, for every row a
 * scroll brings in, and the watcher reports the real height before the frame is painted anyway.
 */
function measureRow(element: Element, entry: ResizeObserverEntry | undefined, instance: Virtualizer<HTMLElement, Element>): number {
  const box = entry?.borderBoxSize?.[0];
  if (box) return Math.round(box.blockSize);
  const index = instance.indexFromElement(element);
  return instance.measurementsCache[index]?.size ?? instance.options.estimateSize(index);
}

/** A page with no size yet (not laid out, or a test's document) is taken for a window's worth. */
function observeElementRect<T extends Element>(instance: Virtualizer<T, Element>, cb: (rect: Rect) => void) {
  return observeRect(instance, (rect) => cb(rect.height > 0 ? rect : FALLBACK_RECT));
}

export function TaskList({ preferences }: { preferences: Partial<Settings> }) {
  const tasks = useMainStore((s) => s.tasks);
  const query = useMainStore((s) => s.searchQuery);
  const collapsed = useMainStore((s) => s.collapsedTasks);
  const editing = useMainStore((s) => s.editingTask?.id ?? null);
  // Typing in the search stays quick however long the list: the rows follow when there is time.
  const shownQuery = useDeferredValue(query);
  const listed = useMemo(() => filterTasks(tasks, shownQuery), [tasks, shownQuery]);

  const [drag, setDrag] = useState<DragState | null>(null);
  const dragRef = useRef<DragState | null>(null);
  const hidden = useMemo(() => (drag ? new Set([...collapsed, drag.id]) : collapsed), [collapsed, drag]);
  const rows = useMemo(() => visibleRows(drag ? drag.items : listed, '', hidden), [drag, listed, hidden]);
  const indexOf = useMemo(() => new Map(rows.map((row, i) => [row.task.id, i])), [rows]);

  // Read at the moment of a drop or a move, not when the callbacks were made.
  const current = useRef({ listed, rows, collapsed, searching: shownQuery !== '' });
  current.current = { listed, rows, collapsed, searching: shownQuery !== '' };

  const apply = useCallback((arrangement: Arrangement) => {
    const { listed: tops, searching } = current.current;
    void applyDrop(arrangement, searching ? new Set(tops.map((node) => node.id)) : undefined);
  }, []);

  const focusRow = useRef<FocusRow | null>(null);
  const moves = useMemo<TaskMoves>(
    () => ({
      canMove: (taskId: number, move: KeyboardMove) => moveTask(current.current.listed, taskId, move) !== null,
      move: (taskId: number, move: KeyboardMove) => {
        const arrangement = moveTask(current.current.listed, taskId, move);
        if (!arrangement) return;
        apply(arrangement);
        focusRow.current?.(taskId);
      },
    }),
    [apply],
  );

  const sensors = useSensors(useSensor(PointerSensor, { activationConstraint: { distance: 3 } }));

  // What a screen reader hears of a drag: the task's name and its place, never the library's
  // internal ids. The drag's own state is read at the moment of each announcement.
  const spoken = useRef<{ place: string; ended: string }>({ place: '', ended: '' });
  const endedText = (state: DragState, drop: boolean): string => {
    const task = nodeIn(state.items, state.id);
    if (!task) return '';
    const before = placeText(current.current.listed, state.id);
    const name = spokenName(task);
    if (!drop) return `Moving ${name} was cancelled; it stays ${before}.`;
    const after = placeText(state.items, state.id);
    return state.dirty && after !== before ? `${name} was dropped as ${after}.` : `${name} was dropped where it was, ${before}.`;
  };
  const announcements = useMemo<Announcements>(
    () => ({
      onDragStart: ({ active }) => {
        const id = Number(active.id);
        const { listed: items } = current.current;
        const task = nodeIn(items, id);
        if (!task) return undefined;
        spoken.current = { place: placeText(items, id), ended: '' };
        return `Picked up ${spokenName(task)}, ${spoken.current.place}.`;
      },
      onDragMove: () => {
        const state = dragRef.current;
        if (!state) return undefined;
        const place = placeText(state.items, state.id);
        if (place === spoken.current.place) return undefined;
        spoken.current = { ...spoken.current, place };
        const task = nodeIn(state.items, state.id);
        return task ? `${spokenName(task)} is now ${place}.` : undefined;
      },
      onDragOver: () => undefined,
      onDragEnd: () => spoken.current.ended || undefined,
      onDragCancel: () => spoken.current.ended || undefined,
    }),
    [],
  );

  // The pointer as the page last saw it: the drag library's own delta leaves out what the list
  // scrolled by itself.
  const pointer = useRef<{ x: number; y: number } | null>(null);
  const stopDragExtras = useRef<(() => void) | null>(null);

  const onDragStart = (event: DragStartEvent) => {
    const id = Number(event.active.id);
    const at = pointerOf(event);
    const height = document.querySelector(`[data-row="${id}"]`)?.getBoundingClientRect().height ?? 0;
    const state: DragState = { id, items: [...current.current.listed], dirty: false, pull: startPull(at.x), overId: id, height };
    dragRef.current = state;
    setDrag(state);
    pointer.current = at;
    const follow = (move: PointerEvent) => {
      pointer.current = { x: move.clientX, y: move.clientY };
    };
    window.addEventListener('pointermove', follow, { capture: true, passive: true });
    const scroller = document.querySelector<HTMLElement>('.task-list')?.parentElement;
    const stopScroll = scroller
      ? startEdgeScroll(scroller, () => pointer.current, () => visibleBand(scroller), () => {
          if (pointer.current) dragTo(pointer.current.x, pointer.current.y);
        })
      : () => {};
    stopDragExtras.current = () => {
      window.removeEventListener('pointermove', follow, { capture: true });
      stopScroll();
      pointer.current = null;
    };
  };

  const onDragMove = (event: DragMoveEvent) => {
    const { x, y } = pointer.current ?? pointerOf(event);
    dragTo(x, y);
  };

  const dragTo = (x: number, y: number) => {
    const state = dragRef.current;
    if (!state) return;
    const { collapsed: closed, rows: shown } = current.current;
    let { items, dirty } = state;
    const pulled = pullTo(state.pull, x);
    if (pulled.change) {
      const next = shiftLevel(items, state.id, pulled.change, closed);
      if (next) [items, dirty] = [next, true];
    }
    let overId = rowUnder(x, y);
    if (overId !== null && overId !== state.overId && overId !== state.id) {
      const from = shown.findIndex((row) => row.task.id === state.id);
      const to = shown.findIndex((row) => row.task.id === overId);
      const next = moveOver(items, state.id, overId, closed, to > from);
      if (next) [items, dirty] = [next, true];
    }
    overId = overId ?? state.overId;
    const next: DragState = { ...state, items, dirty, pull: pulled.pull, overId };
    dragRef.current = next;
    if (items !== state.items) setDrag(next);
  };

  const endDrag = (drop: boolean) => {
    const state = dragRef.current;
    stopDragExtras.current?.();
    stopDragExtras.current = null;
    dragRef.current = null;
    setDrag(null);
    if (state) spoken.current = { ...spoken.current, ended: endedText(state, drop) };
    if (!state || !drop) return;
    swallowNextClick();
    if (!state.dirty) return;
    const arrangement = arrangementOf(state.items, state.id);
    if (arrangement) apply(arrangement);
  };

  const dragged = drag ? rows[indexOf.get(drag.id) ?? -1] : undefined;


  return (
    <TaskMovesContext.Provider value={moves}>
      <DndContext
        sensors={sensors}
        onDragStart={onDragStart}
        onDragMove={onDragMove}
        onDragEnd={() => endDrag(true)}
        onDragCancel={() => endDrag(false)}
        // The list scrolls itself near its edges (edgeScroll.ts): the library's own scrolling
        // does not reach a windowed list whose dragged row has left the page.
        autoScroll={false}
        accessibility={{ announcements, screenReaderInstructions: { draggable: 'Alt with the arrow keys moves a task.' } }}
      >
        <TreeRows
          rows={rows}
          indexOf={indexOf}
          hidden={hidden}
          collapsed={collapsed}
          editing={editing}
          drag={drag}
          preferences={preferences}
          moves={moves}
          focusRow={focusRow}
        />
        <DragOverlay dropAnimation={null} style={{ pointerEvents: 'none' }}>
          {dragged ? (
            <div className="pointer-events-none opacity-90">
              <TaskRow task={dragged.task} preferences={preferences} index={dragged.task.order} tabbable={false} />
            </div>
          ) : null}
        </DragOverlay>
      </DndContext>
    </TaskMovesContext.Provider>
  );
}
