// The one client of the window's `bridge` object. Every page reaches the core, the
// event bus, the settings store, dialogs and windows through this module and nothing else.
//
// Calls that answer carry a page-chosen call id; the shell answers each with exactly one
// `reply(callId, ok, body, kind)` signal, where `body` is JSON text when `ok`, and otherwise
// the application's text with `kind` saying what kind of refusal it is. The promise of a call
// resolves with the parsed body or rejects with a CommandError carrying both.

import { CommandError, isFailureKind } from './commandError';
import type { FailureKind } from './commandError';

/** A Qt signal as qwebchannel.js exposes it. */
export interface QtSignal<Args extends unknown[]> {
  connect(callback: (...args: Args) => void): void;
  disconnect(callback: (...args: Args) => void): void;
}

/** The shell's `Bridge` QObject as seen through the web channel. */
export interface BridgeObject {
  invoke(callId: number, command: string, argsJson: string): void;
  emitEvent(name: string, payloadJson: string): void;
  storeGet(callId: number, file: string, key: string): void;
  storeSet(callId: number, file: string, key: string, valueJson: string): void;
  storeSave(callId: number, file: string): void;
  confirm(callId: number, title: string, message: string, okLabel: string, cancelLabel: string): void;
  message(callId: number, title: string, message: string): void;
  createWindow(
    callId: number,
    label: string,
    page: string,
    title: string,
    width: number,
    height: number,
    centered: boolean,
  ): void;
  platform(callId: number): void;
  /** Brings an open window forward; rejected when no window has the label. */
  focusWindow?(callId: number, label: string): void;
  /**
   * Asks where to save the report (the native save dialog) and writes the core's text for it
   * there; answers the path written, or null when the user cancelled.
   */
  saveReport?(callId: number, argsJson: string): void;
  /**
   * Asks for the folder to sync through (the native folder dialog, opened on `startFolder` when
   * it is one); answers its path, or null when the user cancelled.
   */
  chooseSyncFolder?(callId: number, startFolder: string): void;
  startDragging(): void;
  /** The window's Edit menu: "Undo ..." and "Redo ..." titles, empty when there is nothing. */
  setEditMenu?(undoTitle: string, redoTitle: string): void;
  /** The window's own title. */
  setWindowTitle?(title: string): void;
  reply: QtSignal<[callId: number, ok: boolean, body: string, kind: string]>;
  event: QtSignal<[name: string, payloadJson: string]>;
}

/** Produces the window's bridge object once the channel is up. */
export type BridgeConnector = () => Promise<BridgeObject>;

export type Platform = 'darwin' | 'linux' | 'win32';
export type EventHandler<T = unknown> = (payload: T) => void;
export type Unlisten = () => void;

export interface ConfirmOptions {
  title?: string;
  okLabel?: string;
  cancelLabel?: string;
}

export interface MessageOptions {
  title?: string;
}

export interface WindowOptions {
  /** Unique among open windows: letters, digits, "-", "/", ":" and "_". */
  label: string;
  /** Page path such as "/task?id=3"; `page` is accepted as another name for it. */
  url?: string;
  page?: string;
  title?: string;
  /** Inner size in logical pixels; 0 leaves the shell's default. */
  width?: number;
  height?: number;
  center?: boolean;
}

/**
 * What "Save report" writes: a sprint over London days ("yyyy-MM-dd"). The save dialog offers
 * CSV and JSON; the kind of file picked there decides the format.
 */
export interface SaveReportArgs {
  sprintId: number;
  fromDay: string;
  toDay: string;
}

export interface KeyValueStore {
  get<T = unknown>(file: string, key: string): Promise<T | null>;
  set(file: string, key: string, value: unknown): Promise<void>;
  save(file: string): Promise<void>;
}

export interface BridgeClient {
  /** Opens the channel now rather than at the first call; calls made meanwhile wait for it. */
  connect(): Promise<void>;
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(eventName: string, handler: EventHandler<T>): Promise<Unlisten>;
  emit(eventName: string, payload?: unknown): Promise<void>;
  store: KeyValueStore;
  confirm(message: string, options?: ConfirmOptions): Promise<boolean>;
  message(message: string, options?: MessageOptions): Promise<void>;
  createWindow(options: WindowOptions): Promise<void>;
  focusWindow(label: string): Promise<void>;
  platform(): Promise<Platform>;
  saveReport(args: SaveReportArgs): Promise<string | null>;
  chooseSyncFolder(startFolder: string): Promise<string | null>;
  startDragging(): void;
  setEditMenu(undoTitle: string | null, redoTitle: string | null): void;
  setWindowTitle(title: string): void;
  installDragRegions(root?: Document): Unlisten;
}

const DIALOG_TITLE = 'Quenlark';

// Inside a drag region these keep their own mouse behaviour instead of moving the window.
const NOT_DRAGGABLE = 'button, input, a, select, textarea, [contenteditable=""], [contenteditable="true"]';

/** Parses a JSON body; an empty body stands for null (a call with no result of its own). */
function parseBody(body: string): unknown {
  return body === '' ? null : JSON.parse(body);
}

function describe(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

/** A failure of the channel itself, in the same form as a refusal from the application. */
function unavailable(error: unknown): CommandError {
  return error instanceof CommandError ? error : new CommandError('unavailable', describe(error));
}

function markFirstAnswer(): void {
  if (typeof performance !== 'undefined' && typeof performance.mark === 'function') {
    performance.mark('quenlark:first-command-answered');
  }
}

interface Pending {
  resolve(value: unknown): void;
  reject(reason: CommandError): void;
}

export function createBridgeClient(connect: BridgeConnector): BridgeClient {
  let connection: Promise<BridgeObject> | null = null;
  let connected: BridgeObject | null = null;
  let nextCallId = 1;
  const pending = new Map<number, Pending>();
  const listeners = new Map<string, Set<{ handler: EventHandler }>>();
  let firstAnswerMarked = false;

  function onReply(callId: number, ok: boolean, body: string, kind?: string): void {
    const call = pending.get(callId);
    if (!call) return; // not ours, or already answered
    pending.delete(callId);
    if (!ok) {
      // A shell that names no kind (or one this page does not know) failed in some other way.
      const known: FailureKind = isFailureKind(kind) ? kind : 'database';
      call.reject(new CommandError(known, body));
      return;
    }
    let value: unknown;
    try {
      value = parseBody(body);
    } catch (error) {
      call.reject(new CommandError('bad_request', `malformed reply to call ${callId}: ${describe(error)}`));
      return;
    }
    call.resolve(value);
  }

  function onEvent(name: string, payloadJson: string): void {
    const registered = listeners.get(name);
    if (!registered || registered.size === 0) return;
    let payload: unknown;
    try {
      payload = parseBody(payloadJson);
    } catch (error) {
      console.error(`event "${name}" carries malformed JSON (${describe(error)}); passing the raw text`);
      payload = payloadJson;
    }
    // A copy, so a handler that unlistens (itself or another) does not disturb this round.
    for (const entry of [...registered]) {
      try {
        entry.handler(payload);
      } catch (error) {
        console.error(`listener for "${name}" failed:`, error);
      }
    }
  }

  function bridge(): Promise<BridgeObject> {
    if (!connection) {
      // A connector that throws must still end up as a rejected call, not an exception.
      connection = new Promise<BridgeObject>((resolve) => resolve(connect())).then(
        (object) => {
          object.reply.connect(onReply);
          object.event.connect(onEvent);
          connected = object;
          return object;
        },
        (error: unknown) => {
          // Let a later call try again rather than failing forever.
          connection = null;
          throw unavailable(error);
        },
      );
    }
    return connection;
  }

  /** Sends one call that is answered by a reply signal. */
  function call<T>(send: (object: BridgeObject, callId: number) => void): Promise<T> {
    return bridge().then(
      (object) =>
        new Promise<T>((resolve, reject) => {
          const callId = nextCallId++;
          pending.set(callId, { resolve: resolve as (value: unknown) => void, reject });
          try {
            send(object, callId);
          } catch (error) {
            pending.delete(callId);
            reject(unavailable(error));
          }
        }),
    );
  }

  const store: KeyValueStore = {
    get: <T>(file: string, key: string) =>
      call<T | null>((b, id) => b.storeGet(id, file, key)).then((value) => value ?? null),
    set: (file, key, value) =>
      call<unknown>((b, id) => b.storeSet(id, file, key, JSON.stringify(value ?? null))).then(() => undefined),
    save: (file) => call<unknown>((b, id) => b.storeSave(id, file)).then(() => undefined),
  };

  function startDragging(): void {
    if (connected) {
      connected.startDragging();
      return;
    }
    bridge().then(
      (object) => object.startDragging(),
      (error: unknown) => console.error('cannot move the window:', error),
    );
  }

  return {
    connect: () => bridge().then(() => undefined),

    invoke: <T>(command: string, args?: Record<string, unknown>) => {
      const answered = call<T>((b, id) => b.invoke(id, command, JSON.stringify(args ?? {})));
      if (!firstAnswerMarked) {
        firstAnswerMarked = true;
        // A User Timing mark, so start-up can be profiled up to the first answer of the core.
        answered.then(markFirstAnswer, markFirstAnswer);
      }
      return answered;
    },

    listen: async <T>(eventName: string, handler: EventHandler<T>) => {
      await bridge();
      const entry = { handler: handler as EventHandler };
      let registered = listeners.get(eventName);
      if (!registered) {
        registered = new Set();
        listeners.set(eventName, registered);
      }
      registered.add(entry);
      return () => {
        listeners.get(eventName)?.delete(entry);
      };
    },

    emit: async (eventName, payload) => {
      const object = await bridge();
      object.emitEvent(eventName, JSON.stringify(payload ?? null));
    },

    store,

    confirm: (message, options = {}) =>
      call<boolean>((b, id) =>
        b.confirm(
          id,
          options.title ?? DIALOG_TITLE,
          message,
          options.okLabel ?? 'Ok',
          options.cancelLabel ?? 'Cancel',
        ),
      ).then((answer) => answer === true),

    message: (message, options = {}) =>
      call<unknown>((b, id) => b.message(id, options.title ?? DIALOG_TITLE, message)).then(() => undefined),

    createWindow: (options) => {
      const page = options.url ?? options.page;
      if (!page) return Promise.reject(new CommandError('bad_request', 'createWindow needs a url'));
      return call<unknown>((b, id) =>
        b.createWindow(
          id,
          options.label,
          page,
          options.title ?? DIALOG_TITLE,
          options.width ?? 0,
          options.height ?? 0,
          options.center ?? false,
        ),
      ).then(() => undefined);
    },

    focusWindow: (label) =>
      call<unknown>((b, id) => {
        if (!b.focusWindow) throw new Error('this application cannot bring a window forward');
        b.focusWindow(id, label);
      }).then(() => undefined),

    platform: () => call<Platform>((b, id) => b.platform(id)),

    saveReport: (args) =>
      call<string | null>((b, id) => {
        if (!b.saveReport) throw new Error('this application cannot save files');
        b.saveReport(id, JSON.stringify(args));
      }),

    chooseSyncFolder: (startFolder) =>
      call<string | null>((b, id) => {
        if (!b.chooseSyncFolder) throw new Error('this application cannot choose folders');
        b.chooseSyncFolder(id, startFolder);
      }),

    startDragging,

    setEditMenu: (undoTitle, redoTitle) => {
      // The menu follows the page; a shell without the slot (an older build) keeps its own.
      bridge().then(
        (object) => object.setEditMenu?.(undoTitle ?? '', redoTitle ?? ''),
        (error: unknown) => console.error('cannot set the Edit menu:', error),
      );
    },

    setWindowTitle: (title) => {
      bridge().then(
        (object) => object.setWindowTitle?.(title),
        (error: unknown) => console.error('cannot set the window title:', error),
      );
    },

    installDragRegions: (root = document) => {
      const onMouseDown = (event: MouseEvent) => {
        if (event.button !== 0) return;
        const target = event.target;
        if (!(target instanceof Element)) return;
        const region = target.closest('[data-drag-region]');
        if (!region) return;
        const control = target.closest(NOT_DRAGGABLE);
        if (control && region.contains(control)) return;
        startDragging();
      };
      root.addEventListener('mousedown', onMouseDown);
      return () => root.removeEventListener('mousedown', onMouseDown);
    },
  };
}

interface ChannelGlobals {
  QWebChannel?: new (
    transport: unknown,
    ready: (channel: { objects: Record<string, unknown> }) => void,
  ) => unknown;
  qt?: { webChannelTransport?: unknown };
}

/**
 * Connects through Qt WebChannel. The shell injects qwebchannel.js at document creation,
 * so its globals are there before any page script runs; without them the page is not
 * inside the application (a plain browser, say) and every call rejects.
 */
export function qwebchannelConnector(scope: ChannelGlobals = globalThis as ChannelGlobals): BridgeConnector {
  return () =>
    new Promise<BridgeObject>((resolve, reject) => {
      const Channel = scope.QWebChannel;
      const transport = scope.qt?.webChannelTransport;
      if (!Channel || !transport) {
        reject('no Qt web channel in this window: the page is not running inside Quenlark');
        return;
      }
      new Channel(transport, (channel) => {
        const object = channel.objects.bridge as BridgeObject | undefined;
        if (object) resolve(object);
        else reject('the web channel has no "bridge" object');
      });
    });
}

let defaultClient: BridgeClient | null = null;

function client(): BridgeClient {
  defaultClient ??= createBridgeClient(qwebchannelConnector());
  return defaultClient;
}

/** Drops the page's client so the next call connects afresh (tests swap channels with it). */
export function resetBridgeClient(): void {
  defaultClient = null;
}

/**
 * Starts the channel's handshake while the page is still rendering, so the first command does
 * not wait for it. A failure here is only logged: every call reports it again.
 */
export function connectBridge(): void {
  client()
    .connect()
    .catch((error: unknown) => console.error('cannot reach the application:', error));
}

/** Calls a core command with one object of named arguments. */
export function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  return client().invoke<T>(command, args);
}

/** Subscribes to an event from the core or any window; resolves once subscribed. */
export function listen<T = unknown>(eventName: string, handler: EventHandler<T>): Promise<Unlisten> {
  return client().listen<T>(eventName, handler);
}

/** Sends an event to every window, this one included. */
export function emit(eventName: string, payload?: unknown): Promise<void> {
  return client().emit(eventName, payload);
}

/** The shell's key-value store (the settings live in ".settings.dat"). */
export const store: KeyValueStore = {
  get: (file, key) => client().store.get(file, key),
  set: (file, key, value) => client().store.set(file, key, value),
  save: (file) => client().store.save(file),
};

/** OK/Cancel question; resolves true for OK. */
export function confirm(message: string, options?: ConfirmOptions): Promise<boolean> {
  return client().confirm(message, options);
}

/** Informational dialog; resolves once dismissed. */
export function message(text: string, options?: MessageOptions): Promise<void> {
  return client().message(text, options);
}

export const alert = message;

/** Opens a window on one of the application's pages; rejects for an invalid or used label. */
export function createWindow(options: WindowOptions): Promise<void> {
  return client().createWindow(options);
}

/** Brings the open window with this label forward; rejects when there is none. */
export function focusWindow(label: string): Promise<void> {
  return client().focusWindow(label);
}

export function platform(): Promise<Platform> {
  return client().platform();
}

/** The native save dialog, then the report written there; null when cancelled. */
export function saveReport(args: SaveReportArgs): Promise<string | null> {
  return client().saveReport(args);
}

/** The native folder dialog for the folder to sync through; null when cancelled. */
export function chooseSyncFolder(startFolder: string): Promise<string | null> {
  return client().chooseSyncFolder(startFolder);
}

/** Moves the window with the pointer (call from a primary-button press). */
export function startDragging(): void {
  client().startDragging();
}

/** Gives the page's window this title. */
export function setWindowTitle(title: string): void {
  client().setWindowTitle(title);
}

/** Names the next undo and redo in the window's Edit menu (null: nothing, the item is greyed). */
export function setEditMenu(undoTitle: string | null, redoTitle: string | null): void {
  client().setEditMenu(undoTitle, redoTitle);
}

/**
 * Makes every element marked `data-drag-region` move the window on a primary-button
 * press, except on the controls inside it. Returns the function that removes it.
 */
export function installDragRegions(root?: Document): Unlisten {
  return client().installDragRegions(root);
}
