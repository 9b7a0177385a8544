// How many of a long report's cards the window draws at a time. The window's thread is shared
// with every other window of the application, so each batch (React's work, the browser's style
// and layout) must stay well under what a click may wait; the batch grows or shrinks with what
// the last one took, on a fast idle machine as on a busy one.

/** Cards drawn with the report's answer: a screenful and more. */
export const FIRST_CARDS = 40;
/** What one batch may take, in ms: a click waits at most about this long behind it. */
export const BATCH_BUDGET_MS = 12;
// Below this, the waits between batches cost more than the batches: a year's 2,000 cards took
// seconds to draw at 5 a batch on a busy machine, with no shorter wait for a click.
export const MIN_BATCH = 20;
export const MAX_BATCH = 400;

/**
 * The size of the next batch after one of `size` cards took `tookMs`: scaled to the budget, at
 * most doubled (one cheap batch says little about the next), and within the bounds.
 */
export function nextBatchSize(size: number, tookMs: number): number {
  const scaled = tookMs > 0 ? Math.floor((size * BATCH_BUDGET_MS) / tookMs) : size * 2;
  return Math.max(MIN_BATCH, Math.min(MAX_BATCH, size * 2, scaled));
}
