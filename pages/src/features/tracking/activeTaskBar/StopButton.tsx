import { PauseCircleIcon } from '@heroicons/react/24/outline';
import type { AccentStyle } from '../../../shared/ui/accentStyles';
import { usePulse } from '../../../shared/ui/usePulse';

export interface StopButtonProps {
  onStop: () => void;
  showAnimations: boolean;
  accent: AccentStyle | null;
}

/**
 * The round stop button, in the accent colour whether or not animations are on (a plain circle
 * would hide the one control that stops the timer). With animations it grows a little under
 * the pointer, and its pause symbol pulses, and pings while the pointer is over it.
 */
export function StopButton({ onStop, showAnimations, accent }: StopButtonProps) {
  const background = accent?.bg;
  // The symbol takes the text colour that goes with the accent (dark on the pale yellow and
  // amber, light on the others), or the bar's own without an accent.
  const symbolColour = 'text-current';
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
