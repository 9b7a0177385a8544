import { act, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PULSE_STEP_MS } from './pulse';
import { usePulse } from './usePulse';

function Symbol({ on }: { on: boolean }) {
  const ref = usePulse<HTMLSpanElement>(on);
  return <span ref={ref} data-testid="symbol" />;
}

describe('the pulse ticker', () => {
  let focused = true;
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
    focused = true;
    vi.spyOn(document, 'hasFocus').mockImplementation(() => focused);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('steps the opacity once a second and only while the window has the focus', () => {
    const { getByTestId, unmount } = render(<Symbol on />);
    const symbol = getByTestId('symbol');
    expect(symbol.style.opacity).toBe('1');
    act(() => {
      vi.advanceTimersByTime(PULSE_STEP_MS);
    });
    expect(symbol.style.opacity).toBe('0.5');
    act(() => {
      vi.advanceTimersByTime(PULSE_STEP_MS);
    });
    expect(symbol.style.opacity).toBe('1');
    // Between two steps nothing is scheduled but the next step.
    expect(vi.getTimerCount()).toBe(1);

    focused = false;
    act(() => {
      window.dispatchEvent(new Event('blur'));
    });
    expect(symbol.style.opacity).toBe('');
    expect(vi.getTimerCount()).toBe(0);

    focused = true;
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    expect(symbol.style.opacity).not.toBe('');
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a symbol that does not pulse schedules nothing', () => {
    const { getByTestId } = render(<Symbol on={false} />);
    expect(getByTestId('symbol').style.opacity).toBe('');
    expect(vi.getTimerCount()).toBe(0);
  });
});
