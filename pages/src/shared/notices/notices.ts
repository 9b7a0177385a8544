// The notices of one page: confirmations ("status") and failures ("alert") shown in the page's
// notice area. Every page has its own store (one per document), so any page, the main window's
// actions included, can say something without knowing how it is drawn.
import { create } from 'zustand';
import { notSavedText } from './failureText';

export type NoticeKind = 'status' | 'alert';

/** A button offered with a notice (for example "Undo"); choosing it also dismisses the notice. */
export interface NoticeAction {
  label: string;
  run: () => void;
}

export interface Notice {
  id: number;
  kind: NoticeKind;
  text: string;
  /** Notices of one kind and group replace each other: the area shows one of each. */
  group: string;
  action?: NoticeAction;
}

export interface NoticeOptions {
  action?: NoticeAction;
  /** Milliseconds before the notice goes by itself; failures stay until dismissed by default. */
  timeout?: number | null;
  /**
   * What sort of news it is. By default a failure's group is its opening words ("Not saved",
   * "Could not load the sprint"), so a second refused write replaces the first while a failed
   * load beside it stays; confirmations form one group.
   */
  group?: string;
}

function defaultGroup(kind: NoticeKind, text: string): string {
  if (kind === 'status') return '';
  const colon = text.indexOf(':');
  return colon < 0 ? text : text.slice(0, colon);
}

/** A confirmation leaves by itself after this long; a failure waits for the user. */
export const STATUS_TIMEOUT_MS = 8000;

interface NoticeState {
  notices: Notice[];
  show(kind: NoticeKind, text: string, options?: NoticeOptions): number;
  dismiss(id: number): void;
  clear(): void;
}

let nextId = 1;
const timers = new Map<number, ReturnType<typeof setTimeout>>();

function stopTimer(id: number): void {
  const timer = timers.get(id);
  if (timer !== undefined) clearTimeout(timer);
  timers.delete(id);
}

export const useNotices = create<NoticeState>()((set, get) => ({
  notices: [],
  show(kind, text, options = {}) {
    const id = nextId++;
    const group = options.group ?? defaultGroup(kind, text);
    const notice: Notice = { id, kind, text, group, ...(options.action ? { action: options.action } : {}) };
    set((state) => {
      // One notice of each kind and group: the newer says what happened last (failures are in
      // the console as well), and a pile of them would grow over the page.
      const kept = state.notices.filter((shown) => shown.kind !== kind || shown.group !== group);
      for (const gone of state.notices) if (!kept.includes(gone)) stopTimer(gone.id);
      return { notices: [...kept, notice] };
    });
    const timeout = options.timeout === undefined ? (kind === 'status' ? STATUS_TIMEOUT_MS : null) : options.timeout;
    if (timeout !== null) timers.set(id, setTimeout(() => get().dismiss(id), timeout));
    return id;
  },
  dismiss(id) {
    stopTimer(id);
    set((state) => ({ notices: state.notices.filter((notice) => notice.id !== id) }));
  },
  clear() {
    for (const id of [...timers.keys()]) stopTimer(id);
    set({ notices: [] });
  },
}));

/** A confirmation, read out politely. */
export function showStatus(text: string, options?: NoticeOptions): number {
  return useNotices.getState().show('status', text, options);
}

/** A failure, read out at once; it stays until the user dismisses it. */
export function showAlert(text: string, options?: NoticeOptions): number {
  return useNotices.getState().show('alert', text, options);
}

/**
 * A refused write: written to the console as before and shown as
 * "Not saved: <context>: <the database's text>".
 */
export function showNotSaved(context: string, error: unknown, options?: NoticeOptions): number {
  console.error(`${context} failed:`, error);
  return showAlert(notSavedText(context, error), options);
}
