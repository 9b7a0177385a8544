import { describe, expect, it } from 'vitest';
import { BATCH_BUDGET_MS, MAX_BATCH, MIN_BATCH, nextBatchSize } from './reportBatches';

describe('the size of the next batch of cards', () => {
  it.each([
    // size, took (ms), next
    [40, BATCH_BUDGET_MS, 40], // on budget: the same again
    [40, BATCH_BUDGET_MS * 2, 20], // twice too long: half
    [40, BATCH_BUDGET_MS / 2, 80], // half the budget: doubled
    [40, 1, 80], // very cheap: at most doubled
    [40, 0, 80], // below the clock's grain
    [40, 10_000, MIN_BATCH], // a stalled machine still makes progress
    [MIN_BATCH, 10_000, MIN_BATCH],
    [MAX_BATCH, 1, MAX_BATCH], // never more than the largest batch
    [300, 1, MAX_BATCH],
    [100, 13, 92], // rounded down, so the budget is not overshot
  ])('%i cards in %f ms: next %i', (size, took, next) => {
    expect(nextBatchSize(size, took)).toBe(next);
  });
});
