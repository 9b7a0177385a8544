// The preferences window's writes: every change stores the whole form at once and, for the
// settings the other windows draw with, tells them to read again. A setting that could not be
// stored, or settings that could not be read, are said in the notice area; the form keeps what
// the user chose either way.
import { emit } from '../../shared/bridge/contract';
import { quotedName, reasonText } from '../../shared/notices/failureText';
import { showAlert, showNotSaved } from '../../shared/notices/notices';
import { writeStoredSettings, type Settings } from '../../shared/settings/settings';
import { reloadAnnouncement, SETTING_LABELS, type SettingsObject } from './preferences';

export const SETTINGS_NOT_READ = 'Could not read the settings';
export const DEFAULTS_CONTEXT = 'storing the default settings';

/** "changing "Compact Mode"": what the user was doing, for "Not saved: ...". */
export function changeContext(key: keyof Settings): string {
  return `changing ${quotedName(SETTING_LABELS[key])}`;
}

function tellOthers(): Promise<void> {
  return emit('app:reload', {}).catch((error: unknown) => console.error('could not tell the other windows:', error));
}

/** The settings could not be read: the form shows the defaults, and says why. */
export function settingsNotRead(error: unknown): void {
  console.error('could not read the settings; showing the defaults:', error);
  showAlert(`${SETTINGS_NOT_READ}: ${reasonText(error)}`);
}

/** Nothing was stored: the defaults the form shows are written, so every window reads the same. */
export function storeDefaults(form: SettingsObject): void {
  writeStoredSettings(form).catch((error: unknown) => showNotSaved(DEFAULTS_CONTEXT, error));
}

/** Stores the form after a change of `key`, and tells the other windows when they draw with it. */
export function storeChange(form: SettingsObject, key: keyof Settings): void {
  const stored = writeStoredSettings(form);
  const announcement = reloadAnnouncement(key);
  stored.then(
    () => {
      if (announcement === 'once stored') void tellOthers();
    },
    (error: unknown) => showNotSaved(changeContext(key), error),
  );
  if (announcement === 'at once') void tellOthers();
}
