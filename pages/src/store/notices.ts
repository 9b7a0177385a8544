// The notices of one page: confirmations ("status") and failures ("alert") shown in the page's
// notice area. Every page has its own store (one per document), so any page, the main window's
// actions included, can say something without knowing how it is drawn.
import { create } from 'zustand';
import { notSavedText } from '../lib/failureText';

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
  action?: NoticeAction;
}

export interface NoticeOptions {
  action?: NoticeAction;
  /** Milliseconds before the notice goes by itself; failures stay until dismissed by default. */
  timeout?: number | null;
}

/** A confirmation leaves by itself after this long; a failure waits for the user. */
export const STATUS_TIMEOUT_MS = 8000;
/** More than this many notices and the oldest goes: the area never grows over the page. */
export const MAX_NOTICES = 3;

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
    const notice: Notice = { id, kind, text, ...(options.action ? { action: options.action } : {}) };
    set((state) => {
      // The same words again replace the older notice instead of stacking a copy of it.
      const kept = state.notices.filter((shown) => !(shown.kind === kind && shown.text === text));
      for (const gone of state.notices) if (!kept.includes(gone)) stopTimer(gone.id);
      const next = [...kept, notice];
      for (const gone of next.slice(0, Math.max(0, next.length - MAX_NOTICES))) stopTimer(gone.id);
      return { notices: next.slice(-MAX_NOTICES) };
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
