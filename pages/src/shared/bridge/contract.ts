// The page side of the contract with the core: every command with its argument object and its
// result, and every event with its payload. `invoke`, `listen` and `emit` are checked against
// these maps, so a misspelt name or a wrong argument key does not compile. The core's commands
// are generated from its own table (shared/bridge/contractSource.ts), which contract.test.ts holds them to.
import {
  emit as emitUntyped,
  invoke as invokeUntyped,
  listen as listenUntyped,
  type EventHandler,
  type Unlisten,
} from './bridge';
import { CORE_COMMAND_ARG_KEYS, type CoreCommands, type SyncStatus } from './commands.generated';
import type { Task, TimeEntry } from './records';

export type {
  ReportCardTotals,
  ReportCards,
  ReportDayTotal,
  ReportEntriesPage,
  ReportRangeArgs,
  ReportSubtaskTotals,
  ReportTextFormat,
  ReportTimesheetRow,
} from './reportRecords';

/**
 * Every command: the core's, as its table gives them (shared/bridge/commands.generated.ts), and those the
 * shell serves itself.
 */
export interface Commands extends CoreCommands {
  open_window: { args: { url: string }; result: null };
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]['args'];
export type CommandResult<K extends CommandName> = Commands[K]['result'];

/** Commands the shell serves itself; every other name must be in the core's table. */
export const SHELL_COMMANDS = ['open_window'] as const satisfies readonly CommandName[];

/**
 * Every command name with its argument keys, as a value (tests and diagnostics need the list; the
 * compiler checks that it names exactly the keys of `Commands`).
 */
export const COMMAND_ARG_KEYS = {
  ...CORE_COMMAND_ARG_KEYS,
  open_window: ['url'],
} as const satisfies { [K in CommandName]: readonly (CommandArgs<K> extends undefined ? never : keyof CommandArgs<K>)[] };

/** "time-entries:update" after a time or date edit carries the record as sent. */
export interface TimeEntryEdited {
  te: TimeEntry;
  sprintId: number;
}

/** "time-entries:update" after a note edit carries the record as it was before the edit. */
export interface TimeEntryNoteEdited {
  entry: TimeEntry;
  sprintId: number;
}

export interface Events {
  'task:new': null;
  'task:find': null;
  /** An absent or zero id means the latest sprint. */
  'sprint:load': { sprintId?: number | null } | null;
  'time-entries:update': TimeEntryEdited | TimeEntryNoteEdited;
  'time-entries:remove': { timeEntry: number; sprintId: number };
  'app:reload': Record<string, never>;
  /** From the shell every few seconds: how long the session has had no input. */
  'session:idle': { idleSeconds: number };
  /** Another process (quenlark-cli, a second instance) or an import changed the database. */
  'database:changed': null;
  /** A task's fields as stored after a change made in the main window (its name, for one). */
  'task:update': { task: Task };
  /** Tasks deleted from the main window: a task with its sub-tasks. */
  'task:remove': { taskIds: number[] };
  /** The Edit menu's Undo and Redo, sent by the shell to the window they were chosen in. */
  'edit:undo': null;
  'edit:redo': null;
  /** From the shell whenever the sync status changed (an exchange, sync turned on or off). */
  'sync:status': SyncStatus;
}

export type EventName = keyof Events;

export const EVENT_NAMES = [
  'task:new',
  'task:find',
  'sprint:load',
  'time-entries:update',
  'time-entries:remove',
  'app:reload',
  'session:idle',
  'database:changed',
  'task:update',
  'task:remove',
  'edit:undo',
  'edit:redo',
  'sync:status',
] as const satisfies readonly EventName[];

/** Calls a command; resolves with its result or rejects with the core's text. */
export function invoke<K extends CommandName>(
  ...[name, args]: CommandArgs<K> extends undefined ? [name: K] : [name: K, args: CommandArgs<K>]
): Promise<CommandResult<K>> {
  return invokeUntyped<CommandResult<K>>(name, args as Record<string, unknown> | undefined);
}

/** Subscribes to an event from the core or any window; resolves once subscribed. */
export function listen<K extends EventName>(name: K, handler: EventHandler<Events[K]>): Promise<Unlisten> {
  return listenUntyped<Events[K]>(name, handler);
}

/** Sends an event to every window, this one included. */
export function emit<K extends EventName>(name: K, payload: Events[K]): Promise<void> {
  return emitUntyped(name, payload);
}
