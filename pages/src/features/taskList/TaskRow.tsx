// One item of the main window's task list, a top-level task or a sub-task alike, with every
// action on it. The figures and the store's changes come from pure modules and the task actions.
import { CheckCircleIcon, CheckIcon, LockClosedIcon, PauseCircleIcon, XCircleIcon } from '@heroicons/react/20/solid';
import { PlayCircleIcon } from '@heroicons/react/24/outline';
import { forwardRef, memo, useEffect, useId, useRef, useState, type KeyboardEvent, type ReactElement, type ReactNode } from 'react';
import type { TaskNode } from '../../shared/bridge/records';
import type { KeyboardMove } from './reorder';
import type { Settings } from '../../shared/settings/settings';
import { estimateHours, estimateHoursText, percentSpent, spentHoursText } from './taskFigures';
import { childrenOf } from './taskTree';
import { useSpentMinutes } from '../tracking/useSpentMinutes';
import { clearInputNotice } from './inputNotice';
import { useMainStore } from './mainStore';
import {
  addSubtask,
  deleteTaskAsked,
  openTimeEntries,
  saveEstimate,
  saveName,
  toggleBlocked,
  toggleCompleted,
  toggleTracking,
} from './taskActions';
import { useAccentColor } from '../../shared/ui/AccentColorProvider';
import { Dropdown, DropdownGroup, DropdownItem, ELLIPSIS_BUTTON_CLASS, EllipsisIcon, MENU_BUTTON_ROLE, type DropdownItemState } from '../../shared/ui/Dropdown';
import { moveForKey, useTaskMoves } from './TaskMoves';
import { useFocusReturn } from '../../shared/ui/useFocusReturn';
import { usePulse } from '../../shared/ui/usePulse';
import { editorKeys } from '../../shared/ui/editorKeys';

export interface TaskRowProps {
  task: TaskNode;
  preferences: Partial<Settings>;
  /** The task's `order` among its siblings. */
  index: number;
  collapseIcon?: ReactNode;
  /**
   * Whether the row's controls are in the tab order. The list is one tab stop: only the row
   * holding its focus offers its buttons to Tab; the arrow keys go from row to row.
   */
  tabbable?: boolean;
}

const menuItemClass = ({ highlighted }: DropdownItemState) =>
  `text-neutral-700 dark:text-neutral-100 ${highlighted ? 'bg-neutral-100 dark:bg-neutral-600' : ''}`;

/** Selects the whole text whenever the field gains the focus (also by a click into it). */
function selectAll(event: { currentTarget: HTMLInputElement }) {
  event.currentTarget.select();
}

function Badge({ label, className, children }: { label: string; className: string; children: ReactNode }) {
  return (
    <span
      role="img"
      aria-label={label}
      className={`flex h-6 w-6 shrink-0 animate-grow-in items-center justify-center rounded-full p-1 text-white ${className}`}
    >
      {children}
    </span>
  );
}

function cancelName(task: TaskNode, setText: (text: string) => void): void {
  setText(task.text);
  useMainStore.getState().clearEditingTask();
}

function NameEditor({ task, text, setText }: { task: TaskNode; text: string; setText: (text: string) => void }) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  return (
    <div className="flex min-w-0 flex-1 items-center gap-2">
      <div className="relative flex min-w-0 flex-1 items-center rounded-md bg-white shadow-sm dark:bg-neutral-600">
        <input
          ref={input}
          id={`task-name-edit-${task.id}`}
          type="text"
          aria-label="Task name"
          placeholder="000-00-0000"
          value={text}
          onChange={(event) => setText(event.target.value)}
          onFocus={selectAll}
          // Escape cancels, as the cross does: the stored name comes back.
          onKeyDown={editorKeys(
            () => saveName(task, text),
            () => cancelName(task, setText),
          )}
          className="w-full min-w-0 rounded-md bg-transparent py-1 pl-2 pr-8 focus:outline-none focus:ring-2 focus:ring-blue-600"
        />
        <button
          type="button"
          aria-label="Cancel renaming"
          onClick={() => cancelName(task, setText)}
          className="absolute right-1 rounded-full text-neutral-300 hover:text-neutral-400 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:text-neutral-400"
        >
          <XCircleIcon className="h-5 w-5" aria-hidden="true" />
        </button>
      </div>
      <button
        type="button"
        aria-label="Save name"
        onClick={() => saveName(task, text)}
        className="rounded-full bg-blue-600 p-0.5 text-blue-100 hover:bg-blue-500 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:bg-blue-300 dark:text-blue-900 dark:hover:bg-blue-200"
      >
        <CheckCircleIcon className="h-5 w-5" aria-hidden="true" />
      </button>
    </div>
  );
}

function EstimateEditor({ task, hours, setHours }: { task: TaskNode; hours: string; setHours: (hours: string) => void }) {
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  return (
    <div className="rounded-md border border-neutral-300 bg-neutral-200 p-1 shadow-sm dark:border-neutral-500 dark:bg-neutral-600">
      <input
        ref={input}
        type="number"
        aria-label="Estimate in hours"
        min={0}
        step={0.5}
        value={hours}
        onChange={(event) => setHours(event.target.value)}
        onFocus={selectAll}
        // Escape cancels: the stored estimate comes back, and a refusal of the typed one has
        // nothing left to say.
        onKeyDown={editorKeys(
          () => saveEstimate(task, hours),
          () => {
            setHours(String(estimateHours(task.time_estimate_in_minutes)));
            clearInputNotice();
            useMainStore.getState().clearEditingTask();
          },
        )}
        className="w-16 rounded bg-white px-1 text-neutral-800 [color-scheme:light_dark] focus:outline-none focus:ring-2 focus:ring-blue-600 dark:bg-neutral-800 dark:text-neutral-100"
      />
    </div>
  );
}

const TimeButton = forwardRef<HTMLButtonElement, { task: TaskNode; tabIndex?: number }>(function TimeButton({ task, tabIndex }, ref) {
  const minutes = useSpentMinutes(task);
  const estimate = task.time_estimate_in_minutes;
  return (
    <button
      ref={ref}
      type="button"
      tabIndex={tabIndex}
      title={`${minutes} minutes`}
      aria-label={`Time spent ${spentHoursText(minutes)} of ${estimateHoursText(estimate)} hours, ${percentSpent(minutes, estimate)}%. Edit the estimate`}
      onClick={() => useMainStore.getState().setEditingTask(task.id, 'time')}
      className="shrink-0 whitespace-nowrap rounded-md border border-neutral-300 bg-neutral-200 px-2 py-0.5 text-[0.875em] shadow-sm focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:border-neutral-500 dark:bg-neutral-600"
    >
      {spentHoursText(minutes)}/{estimateHoursText(estimate)}
      <span className="ml-2 font-bold">{percentSpent(minutes, estimate)}%</span>
    </button>
  );
});

function TrackingToggle({ task, animated, tabIndex }: { task: TaskNode; animated: boolean; tabIndex?: number }) {
  const active = useMainStore((s) => s.activeTask?.id === task.id);
  const { accentConfig } = useAccentColor();
  const spin = animated ? 'group-hover:animate-spin' : '';
  const pulse = usePulse<HTMLSpanElement>(animated && active);
  return (
    <button
      type="button"
      aria-label={active ? `Stop tracking ${task.text}` : `Start tracking ${task.text}`}
      aria-pressed={active}
      tabIndex={tabIndex}
      onClick={() => void toggleTracking(task)}
      className={`group shrink-0 rounded-full focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 ${
        animated ? 'transition-transform delay-100 hover:scale-110' : ''
      }`}
    >
      {active ? (
        <span ref={pulse} className="block" data-pulse={animated ? '' : undefined}>
          <PauseCircleIcon className={`h-5 w-5 ${accentConfig?.fill ?? ''} ${spin}`} aria-hidden="true" />
        </span>
      ) : (
        <PlayCircleIcon className={`h-5 w-5 text-neutral-500 ${spin}`} aria-hidden="true" />
      )}
    </button>
  );
}

const MOVE_ITEMS: Array<[KeyboardMove, string, string]> = [
  ['up', 'Move up', 'Alt+↑'],
  ['down', 'Move down', 'Alt+↓'],
  ['in', 'Move into the task above', 'Alt+→'],
  ['out', 'Move out of its group', 'Alt+←'],
];

/** The moves that fit, drawn only while the menu is open. */
function MoveItems({ task }: { task: TaskNode }) {
  const moves = useTaskMoves();
  const possible = MOVE_ITEMS.filter(([move]) => moves.canMove(task.id, move));
  if (possible.length === 0) return null;
  return (
    <DropdownGroup label="Move">
      {possible.map(([move, label, keys]) => (
        <DropdownItem key={move} className={menuItemClass} onSelect={() => moves.move(task.id, move)}>
          <span className="flex justify-between">
            {label}
            <span className="text-neutral-400" aria-hidden="true">
              {keys}
            </span>
          </span>
        </DropdownItem>
      ))}
    </DropdownGroup>
  );
}

/**
 * The row menu. A menu of its own on every row made a sprint of thousands of rows draw in
 * seconds, so each row shows a plain three-dot button until it is first used; the menu then
 * takes its place and opens at once, with the focus where the button had it.
 */
function RowMenu({ task, index, tabIndex }: { task: TaskNode; index: number; tabIndex?: number }) {
  const [armed, setArmed] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!armed) return;
    button.current?.focus();
    button.current?.click();
  }, [armed]);
  const label = `Actions for ${task.text}`;
  if (!armed) {
    return (
      <button type="button" tabIndex={tabIndex} aria-label={label} {...MENU_BUTTON_ROLE} aria-expanded={false} onClick={() => setArmed(true)} className={ELLIPSIS_BUTTON_CLASS}>
        <EllipsisIcon />
      </button>
    );
  }
  return (
    <Dropdown
      direction={index >= 4 ? 'up' : 'down'}
      className="dark:bg-neutral-700"
      renderButton={() => (
        <button ref={button} type="button" tabIndex={tabIndex} aria-label={label} className={ELLIPSIS_BUTTON_CLASS}>
          <EllipsisIcon />
        </button>
      )}
    >
      <DropdownGroup>
        {task.parent_task_id === null && (
          <DropdownItem className={menuItemClass} onSelect={() => void addSubtask(task)}>
            Add Subtask
          </DropdownItem>
        )}
        <DropdownItem className={menuItemClass} onSelect={() => toggleCompleted(task)}>
          {task.is_completed ? 'Mark as incomplete' : 'Mark as complete'}
        </DropdownItem>
        <DropdownItem className={menuItemClass} onSelect={() => toggleBlocked(task)}>
          {task.is_blocked ? 'Mark as unblocked' : 'Mark as blocked'}
        </DropdownItem>
        <DropdownItem className={menuItemClass} onSelect={() => void deleteTaskAsked(task)}>
          Delete task
        </DropdownItem>
        <DropdownItem className={menuItemClass} onSelect={() => void openTimeEntries(task)}>
          Time entries
        </DropdownItem>
      </DropdownGroup>
      <MoveItems task={task} />
    </Dropdown>
  );
}

function TaskRowView({ task, preferences, index, collapseIcon, tabbable = true }: TaskRowProps) {
  // Taken from the task when the row is first drawn; an editor reopened shows unsaved text.
  const [text, setText] = useState(task.text);
  const [hours, setHours] = useState(() => String(estimateHours(task.time_estimate_in_minutes)));
  const editing = useMainStore((s) => (s.editingTask?.id === task.id ? s.editingTask.key : null));
  const moves = useTaskMoves();
  const compact = preferences.compactMode === true;
  const tabIndex = tabbable ? undefined : -1;
  const nameButton = useRef<HTMLButtonElement>(null);
  const timeButton = useRef<HTMLButtonElement>(null);
  // A closed editor hands the focus back to the button that opened it, so the keyboard stays on
  // the row after Enter, Escape or the editor's own buttons.
  useFocusReturn(editing, (closed) => (closed === 'text' ? nameButton : timeButton));
  const renameHint = useId();

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target instanceof HTMLInputElement) return;
    const move = moveForKey(event);
    if (!move || !moves.canMove(task.id, move)) return;
    event.preventDefault();
    moves.move(task.id, move);
  };

  return (
    <div
      data-id={task.id}
      onKeyDown={onKeyDown}
      className={`flex items-center gap-2 rounded-md bg-neutral-100 text-neutral-800 shadow dark:bg-neutral-700 dark:text-neutral-100 ${
        compact ? 'px-2 py-1 text-xs' : 'p-4 text-base'
      }`}
    >
      {collapseIcon}
      {task.is_completed ? (
        <Badge label="Completed" className="bg-teal-600">
          <CheckIcon className="h-4 w-4" aria-hidden="true" />
        </Badge>
      ) : (
        task.is_blocked && (
          <Badge label="Blocked" className="bg-rose-600">
            <LockClosedIcon className="h-4 w-4" aria-hidden="true" />
          </Badge>
        )
      )}
      {editing === 'text' ? (
        <NameEditor task={task} text={text} setText={setText} />
      ) : (
        <button
          ref={nameButton}
          type="button"
          tabIndex={tabIndex}
          dir="auto"
          title={task.text}
          aria-describedby={renameHint}
          onClick={() => useMainStore.getState().setEditingTask(task.id, 'text')}
          className="min-w-0 flex-1 truncate rounded text-left focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500"
        >
          {task.text}
        </button>
      )}
      <span id={renameHint} hidden>
        Press to rename
      </span>
      {editing === 'time' ? (
        <EstimateEditor task={task} hours={hours} setHours={setHours} />
      ) : (
        <TimeButton ref={timeButton} task={task} tabIndex={tabIndex} />
      )}
      <TrackingToggle task={task} animated={preferences.showAnimations === true} tabIndex={tabIndex} />
      <RowMenu task={task} index={index} tabIndex={tabIndex} />
    </div>
  );
}

const TASK_FIELDS = [
  'id',
  'sprint_id',
  'parent_task_id',
  'text',
  'order',
  'is_completed',
  'is_blocked',
  'time_spent_in_minutes',
  'time_estimate_in_minutes',
  'created_at',
  'updated_at',
] as const;

/** The list hands its toggle as `<CollapseToggle collapsed/>`; this reads its state. */
function collapseState(icon: ReactNode): string {
  if (!icon) return 'none';
  return (icon as ReactElement<{ collapsed?: boolean }>).props?.collapsed ? 'collapsed' : 'expanded';
}

/**
 * A row compares the task's values rather than the object: a move or a load hands new objects
 * for tasks that did not change, and only the rows that changed are drawn again.
 */
function sameRow(a: TaskRowProps, b: TaskRowProps): boolean {
  if (a.preferences !== b.preferences || a.index !== b.index || a.tabbable !== b.tabbable) return false;
  if (collapseState(a.collapseIcon) !== collapseState(b.collapseIcon)) return false;
  if (TASK_FIELDS.some((field) => a.task[field] !== b.task[field])) return false;
  const ka = childrenOf(a.task);
  const kb = childrenOf(b.task);
  return ka.length === kb.length && ka.every((child, i) => child.id === kb[i].id);
}

export const TaskRow = memo(TaskRowView, sameRow);
