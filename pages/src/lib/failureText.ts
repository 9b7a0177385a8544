// The words a notice uses for a refused write. The core rejects a call with its own context
// ("Error updating task 12") followed by ": " and the database's text; the user is told what
// they were doing instead of the core's context, so only the database's text is kept from it.

const CORE_CONTEXT = /^Error [^:]*: /;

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

/**
 * The database's part of a rejection: the core's leading "Error ...: " context is dropped once;
 * any other text (the bridge's own refusals, a missing command) is kept whole.
 */
export function databaseText(error: unknown): string {
  const text = rejectionText(error).trim();
  const rest = text.replace(CORE_CONTEXT, '');
  return rest.length > 0 ? rest : text || 'unknown failure';
}

/** "Not saved: <what the user was doing>: <the database's text>". */
export function notSavedText(context: string, error: unknown): string {
  return `Not saved: ${context}: ${databaseText(error)}`;
}

/** A task's name as it appears inside a notice. */
export function quotedName(text: string | null | undefined): string {
  return `"${text ?? ''}"`;
}
