// One ticker for every pulsing symbol of the page (the tracked row's toggle, the bar's stop
// button). It sets each symbol's opacity on the second boundaries, with the running time's tick,
// and only while the pulse may run, instead of a CSS animation that would have the engine draw a
// frame every 16 ms all day long.
import { useEffect, useRef } from 'react';
import { PULSE_STEP_MS, pulseOpacity, pulseRuns, pulseStepAt } from './pulse';

const symbols = new Set<HTMLElement>();
let timer: ReturnType<typeof setTimeout> | undefined;
let watching = false;
let reducedMotion: MediaQueryList | null = null;

function running(): boolean {
  return pulseRuns({
    animations: true,
    focused: document.hasFocus(),
    visible: document.visibilityState !== 'hidden',
    reducedMotion: reducedMotion?.matches ?? false,
  });
}

function draw(opacity: string): void {
  // Only a change is written: the same value again would still mark the element for a repaint.
  for (const symbol of symbols) if (symbol.style.opacity !== opacity) symbol.style.opacity = opacity;
}

function step(): void {
  timer = undefined;
  if (symbols.size === 0 || !running()) {
    draw('');
    return;
  }
  const now = Date.now();
  draw(String(pulseOpacity(pulseStepAt(now))));
  // Aligned to the step boundaries of the clock, so every symbol (and the running time, which
  // ticks on the same boundaries) changes in the same frame.
  timer = setTimeout(step, PULSE_STEP_MS - (now % PULSE_STEP_MS));
}

function restart(): void {
  if (timer !== undefined) clearTimeout(timer);
  step();
}

function watch(): void {
  if (watching) return;
  watching = true;
  reducedMotion = typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-reduced-motion: reduce)') : null;
  reducedMotion?.addEventListener?.('change', restart);
  window.addEventListener('focus', restart);
  window.addEventListener('blur', restart);
  document.addEventListener('visibilitychange', restart);
}

/** A ref for a symbol that pulses while `on`; it stands at full opacity whenever the pulse rests. */
export function usePulse<T extends HTMLElement>(on: boolean) {
  const ref = useRef<T>(null);
  useEffect(() => {
    const symbol = ref.current;
    if (!on || !symbol) return;
    watch();
    symbols.add(symbol);
    restart();
    return () => {
      symbols.delete(symbol);
      symbol.style.opacity = '';
      if (symbols.size === 0 && timer !== undefined) {
        clearTimeout(timer);
        timer = undefined;
      }
    };
  }, [on]);
  return ref;
}
