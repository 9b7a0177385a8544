// The tracked task's pulse, stepped: the opacity dips to half and back every 2 s, drawn at a few
// steps a second instead of every frame, so a timer left running all day keeps the web engine
// idle between steps.

/** Length of one dip and return. */
export const PULSE_PERIOD_MS = 2000;
/** Steps drawn per period: 8 steps, 4 a second. */
export const PULSE_STEPS = 8;
export const PULSE_STEP_MS = PULSE_PERIOD_MS / PULSE_STEPS;

/**
 * The opacity at a step of the period: full at step 0, half at the middle, in even steps down
 * and back up (the shape of a plain pulse, 1 → 0.5 → 1).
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
