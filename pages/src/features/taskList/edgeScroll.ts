// Scrolling the list while a dragged row is held near its top or bottom edge, so a long move
// needs no keys: the nearer the edge (or the further past it), the faster, up to a row's height
// every few frames.

/** How far from an edge the pointer starts the scrolling, in px. */
export const EDGE_PX = 56;
/** The most the list moves in one frame, in px. */
export const MAX_STEP_PX = 24;

/** The scroll step for a pointer at `y` over a visible band from `top` to `bottom`. */
export function edgeStep(y: number, top: number, bottom: number): number {
  const depth = (into: number) => Math.ceil(MAX_STEP_PX * Math.min(1, into / EDGE_PX));
  if (y < top + EDGE_PX) return -depth(top + EDGE_PX - y);
  if (y > bottom - EDGE_PX) return depth(y - (bottom - EDGE_PX));
  return 0;
}

/**
 * Scrolls `scroller` each frame while the pointer is near one of its visible edges; `visible`
 * gives that band (the part not covered by what lies over the list). `onScrolled` runs after
 * each step, so the row under the still pointer is read again. Answers the function that stops.
 */
export function startEdgeScroll(
  scroller: HTMLElement,
  pointer: () => { y: number } | null,
  visible: () => { top: number; bottom: number },
  onScrolled: () => void,
): () => void {
  let frame = 0;
  const tick = () => {
    const at = pointer();
    if (at) {
      const { top, bottom } = visible();
      const step = edgeStep(at.y, top, bottom);
      if (step !== 0) {
        const before = scroller.scrollTop;
        scroller.scrollTop = before + step;
        if (scroller.scrollTop !== before) onScrolled();
      }
    }
    frame = requestAnimationFrame(tick);
  };
  frame = requestAnimationFrame(tick);
  return () => cancelAnimationFrame(frame);
}
