import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { readStoredSettings } from '../settings/settings';
import { accentStyleFor, type AccentStyle } from './accentStyles';

export interface AccentColorState {
  accentColor: string;
  /** null for a stored name that has no style set: accents then fall back to plain colours. */
  accentConfig: AccentStyle | null;
  setAccentColor: (name: string) => void;
}

const AccentColorContext = createContext<AccentColorState | undefined>(undefined);

const FALLBACK_ACCENT = 'blue';

export function AccentColorProvider({ children }: { children: ReactNode }) {
  const [accentColor, setAccentColor] = useState(FALLBACK_ACCENT);

  useEffect(() => {
    let live = true;
    readStoredSettings().then(
      (settings) => {
        if (!live) return;
        const accent = settings?.accent;
        setAccentColor(typeof accent === 'string' && accent !== '' ? accent : FALLBACK_ACCENT);
      },
      (error: unknown) => {
        // The page goes on with the fallback accent; nothing is shown to the user.
        console.error('could not read the accent colour from the settings:', error);
      },
    );
    return () => {
      live = false;
    };
  }, []);

  const value = useMemo<AccentColorState>(
    () => ({ accentColor, accentConfig: accentStyleFor(accentColor), setAccentColor }),
    [accentColor],
  );

  return <AccentColorContext.Provider value={value}>{children}</AccentColorContext.Provider>;
}

export function useAccentColor(): AccentColorState {
  const state = useContext(AccentColorContext);
  if (state === undefined) {
    throw new Error('useAccentColor must be used within an AccentColorProvider');
  }
  return state;
}
