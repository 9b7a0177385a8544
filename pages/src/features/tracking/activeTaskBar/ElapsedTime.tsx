import { useEffect, useRef, useState } from 'react';
import { elapsedText } from '../../../shared/time/elapsed';

const SECOND = 1000;

/**
 * The running time since `start`, read again every second, on the second. It keeps its own
 * clock so that the one-second tick touches this text alone, and reads the time afresh at every
 * draw, so a moved start shows at once. A tick that would draw the same text (59 seconds in 60
 * once the time is counted in minutes) renders nothing: React drops an update to the same state.
 */
export function ElapsedTime({ start }: { start: string | null | undefined }) {
  const text = elapsedText(start, Date.now());
  const [, setShown] = useState(text);
  const startRef = useRef(start);
  startRef.current = start;
  useEffect(() => {
    // On the second boundaries of the clock, where the pulsing symbols step too: one frame a
    // second for both.
    let timer: ReturnType<typeof setTimeout>;
    const next = () => {
      timer = setTimeout(() => {
        setShown(elapsedText(startRef.current, Date.now()));
        next();
      }, SECOND - (Date.now() % SECOND));
    };
    next();
    return () => clearTimeout(timer);
  }, []);
  return (
    // Its own layer of layout and paint: the tick each second repaints this box and nothing around it.
    <span className="inline-block whitespace-nowrap text-2xl font-extrabold tabular-nums [contain:layout_paint]" data-testid="elapsed-time">
      {text}
    </span>
  );
}
