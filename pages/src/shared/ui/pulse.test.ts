import { describe, expect, it } from 'vitest';
import { PULSE_STEP_MS, pulseOpacity, pulseRuns, pulseStepAt } from './pulse';

describe('the stepped pulse', () => {
  it('steps once a second, on the second boundaries of the running time', () => {
    expect(PULSE_STEP_MS).toBe(1000);
  });

  it.each([
    [0, 1],
    [1, 0.5],
    [2, 1], // the next period
    [-1, 0.5],
  ])('step %s has opacity %s', (step, opacity) => {
    expect(pulseOpacity(step)).toBe(opacity);
  });

  it('counts steps from the clock, so symbols drawn at different moments stay in phase', () => {
    expect(pulseStepAt(0)).toBe(0);
    expect(pulseStepAt(PULSE_STEP_MS - 1)).toBe(0);
    expect(pulseStepAt(PULSE_STEP_MS)).toBe(1);
    expect(pulseStepAt(PULSE_STEP_MS * 9 + 3)).toBe(1);
    expect(pulseStepAt(PULSE_STEP_MS * 10 + 999)).toBe(0);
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
