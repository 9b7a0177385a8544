// The question on return from time away while a task was tracked. Keeping the time is the
// default (Enter, Escape): nothing recorded is lost unless the user says so. It is modal: the
// keyboard stays in it until it is answered.
import { useEffect, useRef, type KeyboardEvent } from 'react';
import { emit, focusWindow } from '../../shared/bridge/bridge';
import { hoursAndMinutesText, roundedMinutesText } from '../../shared/time/entryDuration';
import { IDLE_CHOICES } from './idle';
import { formatLondon } from '../../shared/time/london';
import { answerIdle, useIdleWatch } from './idleWatch';
import { useModalFocus } from '../../shared/ui/useModalFocus';

export function IdleReturnDialog() {
  const question = useIdleWatch((state) => state.question);
  const first = useRef<HTMLButtonElement>(null);
  const dialog = useRef<HTMLDivElement>(null);
  useModalFocus(dialog, question !== null, first);
  const asking = question?.task.text ?? null;
  useEffect(() => {
    if (asking === null) return;
    // The question is asked once the user is back, but the window may be minimised or behind
    // others: it comes forward, and the tray says that a question waits until it is answered.
    focusWindow('main').catch((error: unknown) => console.error('raising the main window failed:', error));
    void emit('idle:question', { waiting: true, task: asking }).catch(() => undefined);
    return () => void emit('idle:question', { waiting: false }).catch(() => undefined);
  }, [asking]);
  if (!question) return null;

  const seconds = Math.round((question.returnedAt - question.idleSince) / 1000);
  const away = seconds >= 3600 ? hoursAndMinutesText(seconds) : roundedMinutesText(seconds);
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      void answerIdle('keep');
    }
  };
  return (
    <div className="fixed inset-0 z-30 flex items-center justify-center bg-black/40 p-4" onKeyDown={onKeyDown}>
      <div
        ref={dialog}
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="idle-title"
        aria-describedby="idle-text"
        data-testid="idle-dialog"
        className="w-full max-w-sm rounded-lg bg-white p-4 text-neutral-900 shadow-xl dark:bg-neutral-800 dark:text-neutral-100"
      >
        <h2 id="idle-title" className="font-semibold">
          You were away for {away}
        </h2>
        <p id="idle-text" className="mt-1 text-sm text-neutral-600 dark:text-neutral-300">
          “{question.task.text}” was tracked while you were away, from {formatLondon(question.idleSince, 'p')} to{' '}
          {formatLondon(question.returnedAt, 'p')} London time. What should happen to that time?
        </p>
        <div className="mt-4 flex flex-col gap-2">
          {IDLE_CHOICES.map(({ choice, label }, index) => (
            <button
              key={choice}
              ref={index === 0 ? first : undefined}
              type="button"
              onClick={() => void answerIdle(choice)}
              className={`rounded-md px-3 py-1.5 text-sm font-medium focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 focus-visible:ring-offset-1 dark:focus-visible:ring-offset-neutral-800 ${
                index === 0
                  ? 'bg-blue-600 text-white hover:bg-blue-500'
                  : 'bg-neutral-100 text-neutral-800 hover:bg-neutral-200 dark:bg-neutral-700 dark:text-neutral-100 dark:hover:bg-neutral-600'
              }`}
            >
              {label}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}
