import { useEffect, useReducer } from 'react';
import { elapsedText } from '../../lib/time/elapsed';

const SECOND = 1000;

/**
 * The running time since `start`, drawn again every second, on the second. It keeps its own
 * clock so that the one-second redraw touches this text alone, and reads the time afresh at
 * every draw, so a moved start shows at once.
 */
export function ElapsedTime({ start }: { start: string | null | undefined }) {
  const [, tick] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    // On the second boundaries of the clock, where the pulsing symbols step too: one frame a
    // second for both.
    let timer: ReturnType<typeof setTimeout>;
    const next = () => {
      timer = setTimeout(() => {
        tick();
        next();
      }, SECOND - (Date.now() % SECOND));
    };
    next();
    return () => clearTimeout(timer);
  }, []);
  return (
    // Its own layer of layout and paint: the tick each second repaints this box and nothing around it.
    <span className="inline-block whitespace-nowrap text-2xl font-extrabold tabular-nums [contain:layout_paint]" data-testid="elapsed-time">
      {elapsedText(start, Date.now())}
    </span>
  );
}
