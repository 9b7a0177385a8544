import { describe, expect, it } from 'vitest';
import { EDGE_PX, MAX_STEP_PX, edgeStep } from './edgeScroll';

describe('scrolling at the list\'s edges during a drag', () => {
  it.each([
    ['in the middle', 400, 0],
    ['just inside the top band', 100 + EDGE_PX - 1, -1],
    ['at the top edge', 100, -MAX_STEP_PX],
    ['above the list', 20, -MAX_STEP_PX],
    ['half into the bottom band', 700 - EDGE_PX / 2, MAX_STEP_PX / 2],
    ['below the list', 760, MAX_STEP_PX],
  ])('%s (y %d) steps %d px', (_where, y, step) => {
    expect(edgeStep(y, 100, 700)).toBe(step);
  });
});
