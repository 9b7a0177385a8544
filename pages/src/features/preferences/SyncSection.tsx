import { useEffect, useState } from 'react';
import { listen } from '../../shared/bridge/contract';
import type { SyncStatus } from '../../shared/bridge/records';
import { useAccentColor } from '../../shared/ui/AccentColorProvider';
import { SectionHeader, SettingRow } from './SettingRow';
import { chooseFolderAndTurnOn, readSyncStatus, turnOffSync } from './syncActions';
import { CHOOSE_FOLDER, syncView, TURN_OFF } from './syncView';

const BUTTON =
  'rounded-md border border-neutral-300 bg-white px-3 py-1 text-sm shadow-sm hover:bg-neutral-50 focus:outline-none focus-visible:ring-2 focus-visible:ring-offset-2 disabled:cursor-not-allowed disabled:opacity-50 dark:border-neutral-600 dark:bg-neutral-700 dark:ring-offset-neutral-800 dark:hover:bg-neutral-600';

/**
 * Preferences ▸ Sync: the folder synced through, this device's name, the devices seen in the
 * folder and a plain message for each problem. The status is read on opening and follows the
 * shell's "sync:status" (sent after every exchange that changed it).
 */
export function SyncSection() {
  const { accentConfig } = useAccentColor();
  const [status, setStatus] = useState<SyncStatus | null>(null);
  const [waiting, setWaiting] = useState(false);

  useEffect(() => {
    let live = true;
    let unlisten: (() => void) | null = null;
    // Subscribed before the read, so a change between the two is not lost; an event that
    // comes first is newer than the read's answer.
    let heard = false;
    listen('sync:status', (next) => {
      heard = true;
      if (live) setStatus(next);
    }).then(
      (made) => (live ? (unlisten = made) : made()),
      (error: unknown) => console.error('could not subscribe to "sync:status":', error),
    );
    void readSyncStatus().then((read) => {
      if (live && read !== null && !heard) setStatus(read);
    });
    return () => {
      live = false;
      unlisten?.();
    };
  }, []);

  const view = syncView(status);
  const ring = accentConfig?.ring ?? 'ring-blue-500';

  const run = (action: () => Promise<SyncStatus | null>) => {
    setWaiting(true);
    void action().then((next) => {
      setWaiting(false);
      if (next !== null) setStatus(next);
    });
  };

  return (
    <section aria-labelledby="sync-heading">
      <SectionHeader>
        <span id="sync-heading">Sync</span>
      </SectionHeader>
      <SettingRow
        id="syncFolder"
        label="Sync folder"
        description={<span className={view.on ? 'break-all font-mono text-xs' : undefined}>{view.folderText}</span>}
      >
        <div className="flex shrink-0 flex-col items-end gap-2">
          <button
            type="button"
            className={`${BUTTON} ${ring}`}
            disabled={waiting}
            aria-describedby="syncFolder-description"
            onClick={() => run(() => chooseFolderAndTurnOn(view.on ? view.folderText : ''))}
          >
            {CHOOSE_FOLDER}
          </button>
          {view.canTurnOff && (
            <button type="button" className={`${BUTTON} ${ring}`} disabled={waiting} onClick={() => run(turnOffSync)}>
              {TURN_OFF}
            </button>
          )}
        </div>
      </SettingRow>
      {view.on && (
        <>
          {view.notes.map((note) => (
            <p key={note} className="px-4 pb-3 text-sm text-neutral-500 dark:text-neutral-400">
              {note}
            </p>
          ))}
          {view.problems.length > 0 && (
            <div className="px-4 pb-3">
              <p id="syncProblems-label" className="font-medium text-red-700 dark:text-red-400">
                Problems
              </p>
              <ul aria-labelledby="syncProblems-label" className="mt-1 space-y-2">
                {view.problems.map((problem, index) => (
                  <li
                    key={`${index} ${problem}`}
                    className="rounded-md border border-red-300 bg-red-50 px-3 py-2 text-sm text-red-900 dark:border-red-800 dark:bg-red-950 dark:text-red-200"
                  >
                    {problem}
                  </li>
                ))}
              </ul>
            </div>
          )}
          <SettingRow id="syncDevice" label="This device" description={view.deviceName} />
          <div className="px-4 py-3">
            <p id="syncDevices-label" className="font-medium">
              Devices seen
            </p>
            {view.noDevicesText !== null ? (
              <p className="text-sm text-neutral-500 dark:text-neutral-400">{view.noDevicesText}</p>
            ) : (
              <ul aria-labelledby="syncDevices-label" className="mt-1 space-y-1">
                {view.devices.map((device) => (
                  <li key={device.key} className="text-sm">
                    <span className="font-medium">{device.name}</span>
                    <span className="text-neutral-500 dark:text-neutral-400">: {device.lastChange}</span>
                  </li>
                ))}
              </ul>
            )}
          </div>
        </>
      )}
    </section>
  );
}
