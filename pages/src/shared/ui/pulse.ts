// The tracked task's pulse, stepped: the opacity dips to half and back every 2 s, drawn in whole
// steps instead of every frame. Each step is a frame the engine draws, composites and shows, so
// the steps fall on the same second boundaries as the running time's tick: while a task is
// tracked the window draws one frame a second, as it must for the time anyway.

/** Length of one dip and return. */
export const PULSE_PERIOD_MS = 2000;
/** Steps drawn per period: one a second, on the tick of the running time. */
export const PULSE_STEPS = 2;
export const PULSE_STEP_MS = PULSE_PERIOD_MS / PULSE_STEPS;

/**
 * The opacity at a step of the period: full at step 0, half at the middle, in even steps down
 * and back up (the shape of a plain pulse, 1 → 0.5 → 1; with two steps, full and half).
 */
export function pulseOpacity(step: number): number {
  const s = ((Math.trunc(step) % PULSE_STEPS) + PULSE_STEPS) % PULSE_STEPS;
  const half = PULSE_STEPS / 2;
  const depth = s <= half ? s / half : (PULSE_STEPS - s) / half;
  return 1 - depth / 2;
}

/** The step of the period at a moment, so every pulsing symbol on the page is in phase. */
export function pulseStepAt(nowMs: number): number {
  return Math.floor(nowMs / PULSE_STEP_MS) % PULSE_STEPS;
}

/**
 * Whether the pulse runs: only with animations on, while the window has the focus and is shown,
 * and never when the system asks for reduced motion. Otherwise the symbol stands at full opacity.
 */
export function pulseRuns(state: { animations: boolean; focused: boolean; visible: boolean; reducedMotion: boolean }): boolean {
  return state.animations && state.focused && state.visible && !state.reducedMotion;
}
