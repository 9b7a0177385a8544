import { PauseCircleIcon } from '@heroicons/react/24/outline';
import type { AccentStyle } from '../accentStyles';
import { usePulse } from '../usePulse';

export interface StopButtonProps {
  onStop: () => void;
  showAnimations: boolean;
  accent: AccentStyle | null;
}

/**
 * The round stop button. With animations it carries the accent background, grows a little under
 * the pointer, and its pause symbol pulses, and pings while the pointer is over it. Without them
 * it is a plain circle that does not move.
 */
export function StopButton({ onStop, showAnimations, accent }: StopButtonProps) {
  const background = showAnimations ? accent?.bg : undefined;
  // The symbol is a white outline on the accent; on the bar's own background white would not
  // show in the light scheme, so it takes the bar's text colour there.
  const symbolColour = background ? 'text-white' : 'text-current';
  const pulse = usePulse<HTMLSpanElement>(showAnimations);
  const motion = showAnimations ? 'transition-transform delay-100 hover:scale-105' : '';
  return (
    <button
      type="button"
      aria-label="Stop tracking"
      onClick={onStop}
      className={`group relative flex h-12 w-12 shrink-0 items-center justify-center rounded-full shadow focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 ${background ?? ''} ${motion}`}
      data-testid="stop-button"
    >
      <span ref={pulse} className="block" data-pulse={showAnimations ? '' : undefined}>
        <PauseCircleIcon aria-hidden="true" className={`h-8 w-8 fill-transparent ${symbolColour}`} />
      </span>
      {showAnimations && (
        <PauseCircleIcon
          aria-hidden="true"
          className={`absolute hidden h-8 w-8 fill-transparent ${symbolColour} group-hover:block group-hover:animate-ping`}
        />
      )}
    </button>
  );
}
