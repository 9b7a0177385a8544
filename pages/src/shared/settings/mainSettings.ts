// The settings as the main window applies them to its rows and its active task bar: read once
// when the page starts; a stored object replaces the defaults whole, so a key missing from it
// is absent (and a missing flag reads as off). Later changes arrive only through "app:reload".
import { create } from 'zustand';
import { defaultSettings, readStoredSettings, type Settings } from './settings';

export interface MainSettingsState {
  settings: Partial<Settings>;
}

export const useMainSettings = create<MainSettingsState>()(() => ({ settings: defaultSettings() }));

/** Reads the stored settings once; on failure the page keeps the defaults. */
export async function loadMainSettings(): Promise<void> {
  try {
    const stored = await readStoredSettings();
    if (stored) useMainSettings.setState({ settings: stored });
  } catch (error) {
    console.error('could not read the settings:', error);
  }
}
