// Preferences ▸ Sync's calls: the status read, the folder chosen in the native dialog and sync
// turned on for it, sync turned off. Each answers the status as stored afterwards, or null when
// nothing changed (the dialog cancelled, or a failure, which is said in the notice area); a
// change is confirmed there too, so a screen reader hears it.
import { chooseSyncFolder } from '../../shared/bridge/bridge';
import { invoke } from '../../shared/bridge/contract';
import type { SyncStatus } from '../../shared/bridge/records';
import { reasonText } from '../../shared/notices/failureText';
import { showAlert, showNotSaved, showStatus } from '../../shared/notices/notices';

export const STATUS_NOT_READ = 'Could not read the sync status';
export const TURNING_ON = 'turning sync on';
export const TURNING_OFF = 'turning sync off';

export function readSyncStatus(): Promise<SyncStatus | null> {
  return invoke('get_sync_status').catch((error: unknown) => {
    console.error('could not read the sync status:', error);
    showAlert(`${STATUS_NOT_READ}: ${reasonText(error)}`);
    return null;
  });
}

/** The folder dialog, opened on the folder synced now, then sync turned on for the folder chosen. */
export async function chooseFolderAndTurnOn(currentFolder: string): Promise<SyncStatus | null> {
  let folder: string | null;
  try {
    folder = await chooseSyncFolder(currentFolder);
  } catch (error) {
    showNotSaved(TURNING_ON, error);
    return null;
  }
  if (folder === null) return null;
  try {
    const status = await invoke('turn_on_sync', { folder });
    showStatus(`Syncing through ${status.folder || folder}`);
    return status;
  } catch (error) {
    showNotSaved(TURNING_ON, error);
    return null;
  }
}

export function turnOffSync(): Promise<SyncStatus | null> {
  return invoke('turn_off_sync').then(
    (status) => {
      showStatus('Sync is off');
      return status;
    },
    (error: unknown) => {
      showNotSaved(TURNING_OFF, error);
      return null;
    },
  );
}
