import { describe, expect, it } from 'vitest';
import { PULSE_STEP_MS, pulseOpacity, pulseRuns, pulseStepAt } from './pulse';

describe('the stepped pulse', () => {
  it.each([
    [0, 1],
    [1, 0.875],
    [2, 0.75],
    [3, 0.625],
    [4, 0.5],
    [5, 0.625],
    [6, 0.75],
    [7, 0.875],
    [8, 1], // the next period
    [-1, 0.875],
  ])('step %s has opacity %s', (step, opacity) => {
    expect(pulseOpacity(step)).toBe(opacity);
  });

  it('counts steps from the clock, so symbols drawn at different moments stay in phase', () => {
    expect(pulseStepAt(0)).toBe(0);
    expect(pulseStepAt(PULSE_STEP_MS - 1)).toBe(0);
    expect(pulseStepAt(PULSE_STEP_MS * 4)).toBe(4);
    expect(pulseStepAt(PULSE_STEP_MS * 9 + 3)).toBe(1);
  });

  const on = { animations: true, focused: true, visible: true, reducedMotion: false };
  it.each([
    ['everything allows it', on, true],
    ['animations off', { ...on, animations: false }, false],
    ['window without the focus', { ...on, focused: false }, false],
    ['window hidden', { ...on, visible: false }, false],
    ['reduced motion asked for', { ...on, reducedMotion: true }, false],
  ])('runs when %s: %s', (_case, state, runs) => {
    expect(pulseRuns(state)).toBe(runs);
  });
});
