// The words a notice uses for a refused call: what the user was doing, that it was not done,
// and why, chosen by the kind of refusal (shared/bridge/commandError.ts) and never by reading the
// application's text. A broken rule, a changed state or a missing record comes with the core's
// own sentence, shown whole, as is the text of any other failure to store or read (the database's
// or the file's own words are the only clue there); a busy database, a request that cannot be
// read and a window cut off from the application are told in the page's words.

import { failureKind } from '../bridge/commandError';

/** The text of a rejection, whatever shape it arrived in. */
export function rejectionText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

/** Why a call was not done, as a person reads it after "Not saved: <what they did>: ". */
export function reasonText(error: unknown): string {
  const text = rejectionText(error).trim() || 'no reason was given';
  switch (failureKind(error)) {
    case 'busy':
      return 'another program was writing to the database; try again in a moment';
    case 'bad_request':
      return `the application could not read the window's request (${text})`;
    case 'unavailable':
      return `the window cannot reach the application (${text})`;
    default:
      // The core's own sentence for a rule (invalid, conflict, not_found), the text of a failed
      // store or read (database), or a page's own text.
      return text;
  }
}

/** "<what was not done>: <what the user was doing>: <why>", as "Not copied: ...". */
export function notDoneText(notDone: string, context: string, error: unknown): string {
  return `${notDone}: ${context}: ${reasonText(error)}`;
}

/** "Not saved: <what the user was doing>: <why>". */
export function notSavedText(context: string, error: unknown): string {
  return notDoneText('Not saved', context, error);
}

/** A task's name as it appears inside a notice. */
export function quotedName(text: string | null | undefined): string {
  return `"${text ?? ''}"`;
}
