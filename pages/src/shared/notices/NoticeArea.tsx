// Where a page says what happened to the user's last actions: confirmations are read out
// politely (role "status"), failures at once (role "alert"). Each notice can be dismissed with
// its button or with Escape while the focus is in it, and may offer one action ("Undo").
import { XMarkIcon } from '@heroicons/react/20/solid';
import { useRef, type FocusEvent, type KeyboardEvent } from 'react';
import { useNotices, type Notice } from './notices';

function NoticeItem({ notice, onDone }: { notice: Notice; onDone: (id: number) => void }) {
  const failure = notice.kind === 'alert';
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'Escape') return;
    event.stopPropagation();
    onDone(notice.id);
  };
  return (
    <div
      role={notice.kind}
      data-testid="notice"
      data-kind={notice.kind}
      onKeyDown={onKeyDown}
      className={`pointer-events-auto flex items-start gap-2 rounded-md border px-3 py-2 text-sm shadow-lg ${
        failure
          ? 'border-rose-300 bg-rose-50 text-rose-900 dark:border-rose-700 dark:bg-rose-950 dark:text-rose-100'
          : 'border-neutral-300 bg-white text-neutral-900 dark:border-neutral-600 dark:bg-neutral-700 dark:text-neutral-100'
      }`}
    >
      <p className="min-w-0 flex-1 break-words" data-testid="notice-text">
        {notice.text}
      </p>
      {notice.action && (
        <button
          type="button"
          onClick={() => {
            notice.action?.run();
            onDone(notice.id);
          }}
          className="shrink-0 rounded px-1 font-semibold underline focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500"
        >
          {notice.action.label}
        </button>
      )}
      <button
        type="button"
        aria-label="Dismiss"
        title="Dismiss (Escape)"
        onClick={() => onDone(notice.id)}
        className="shrink-0 rounded opacity-70 hover:opacity-100 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500"
      >
        <XMarkIcon aria-hidden="true" className="h-4 w-4" />
      </button>
    </div>
  );
}

/**
 * Where the notices are drawn: laid over the bottom of the window, or as a band in the page's own
 * flow, which pushes what follows down and so covers no control.
 */
export type NoticePlacement = 'overlay' | 'band';

const PLACEMENT_CLASSES: Record<NoticePlacement, string> = {
  overlay: 'pointer-events-none fixed inset-x-3 bottom-24 z-30 flex flex-col items-end gap-2',
  // No stacking level of its own: a menu opened above it (the header's) is drawn over it.
  band: 'flex flex-none flex-col gap-1 px-2 pt-2 empty:p-0',
};

/** The page's notices (at most one of each kind), newest last. Mounted once per page. */
export function NoticeArea({ placement = 'overlay' }: { placement?: NoticePlacement }) {
  const notices = useNotices((state) => state.notices);
  const dismiss = useNotices((state) => state.dismiss);
  const area = useRef<HTMLElement>(null);
  // Where the focus came from, so that dismissing the notice holding it hands it back.
  const cameFrom = useRef<HTMLElement | null>(null);

  const onFocus = (event: FocusEvent<HTMLElement>) => {
    const from = event.relatedTarget;
    if (from instanceof HTMLElement && !area.current?.contains(from)) cameFrom.current = from;
  };

  const done = (id: number) => {
    const holding = area.current?.contains(document.activeElement) ?? false;
    dismiss(id);
    if (!holding) return;
    const back = cameFrom.current;
    if (back?.isConnected) back.focus();
    else {
      // The next notice, if one is left, keeps the keyboard in the area.
      requestAnimationFrame(() => area.current?.querySelector<HTMLElement>('button')?.focus());
    }
  };

  return (
    <section
      ref={area}
      aria-label="Notices"
      onFocus={onFocus}
      className={PLACEMENT_CLASSES[placement]}
    >
      {notices.map((notice) => (
        <div key={notice.id} className={placement === 'overlay' ? 'w-full max-w-md' : 'w-full'}>
          <NoticeItem notice={notice} onDone={done} />
        </div>
      ))}
    </section>
  );
}
