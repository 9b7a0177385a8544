// The rejection of every call the page makes to the application: what kind of refusal it is,
// beside the application's own text, so that the page reacts to the kind and never reads words.

/**
 * The core's kinds (a broken rule, a changed state, a missing record, a busy database, a call
 * that cannot be read, any other database failure) and `unavailable`: the window cannot reach
 * the application at all.
 */
export type FailureKind = 'invalid' | 'conflict' | 'not_found' | 'busy' | 'bad_request' | 'database' | 'unavailable';

const KINDS: ReadonlySet<string> = new Set<FailureKind>([
  'invalid',
  'conflict',
  'not_found',
  'busy',
  'bad_request',
  'database',
  'unavailable',
]);

export function isFailureKind(kind: unknown): kind is FailureKind {
  return typeof kind === 'string' && KINDS.has(kind);
}

/** A refused call: `message` is the application's text as written to its error output. */
export class CommandError extends Error {
  readonly kind: FailureKind;

  constructor(kind: FailureKind, message: string) {
    super(message);
    this.name = 'CommandError';
    this.kind = kind;
  }
}

/** The kind of a rejection; null for one that did not come from a call (a page's own error). */
export function failureKind(error: unknown): FailureKind | null {
  if (typeof error !== 'object' || error === null) return null;
  const kind = (error as { kind?: unknown }).kind;
  return isFailureKind(kind) ? kind : null;
}
