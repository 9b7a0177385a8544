// The main window's message for refused input: announced by screen readers as it appears.
import { XMarkIcon } from '@heroicons/react/20/solid';
import { clearInputNotice, useInputNotice } from '../store/inputNotice';

export function InputNotice() {
  const text = useInputNotice((state) => state.text);
  return (
    <div role="alert" className="empty:hidden px-2 pt-2">
      {text && (
        <div className="flex items-start gap-2 rounded-md border border-red-300 bg-red-50 px-3 py-2 text-sm text-red-800 dark:border-red-700 dark:bg-red-950 dark:text-red-200">
          <p className="flex-1">{text}</p>
          <button
            type="button"
            aria-label="Dismiss"
            title="Dismiss"
            onClick={clearInputNotice}
            className="rounded p-0.5 hover:bg-red-100 focus:outline-none focus-visible:ring-2 focus-visible:ring-red-500 dark:hover:bg-red-900"
          >
            <XMarkIcon className="h-4 w-4" aria-hidden="true" />
          </button>
        </div>
      )}
    </div>
  );
}
