// Preferences ▸ Sync's rules: what the section says for a sync status (sync off, on with no
// other device yet, the devices seen, the problems), so the component only draws it.
import type { DeviceSeen, FileProblem, SyncStatus } from '../../shared/bridge/records';
import { formatLondon } from '../../shared/time/london';
import { parseStored } from '../../shared/time/stored';

export const CHOOSE_FOLDER = 'Choose folder…';
export const TURN_OFF = 'Turn off sync';

export const OFF_TEXT =
  'Sync is off. Choose a folder that a sync service (Syncthing, Nextcloud, Dropbox) keeps on each of your ' +
  'machines; Quenlark writes its changes there and reads the other machines’ changes from it.';
export const READING_TEXT = 'Reading the sync status…';
export const NO_OTHER_DEVICE =
  'No other device has written to this folder yet. Choose the same folder in Preferences ▸ Sync on your other machines.';

export interface DeviceRow {
  key: string;
  name: string;
  /** "Last change Jan 3, 2027, 5:19 PM London time", or that none has arrived. */
  lastChange: string;
}

export interface SyncView {
  on: boolean;
  /** The folder synced through, or what the section says while sync is off (or not read yet). */
  folderText: string;
  /** This device's name while sync is on. */
  deviceName: string | null;
  /** The other devices seen in the folder, by name. */
  devices: DeviceRow[];
  /** Said in place of the list when no other device has written yet; null otherwise. */
  noDevicesText: string | null;
  /** One plain sentence or two for each problem: the folder first, then each file. */
  problems: string[];
  /** This device's changes not yet written to the folder, said only when there are some. */
  waitingText: string | null;
  canTurnOff: boolean;
}

const shortId = (device: string) => device.slice(0, 8);

/** A device as the section names it: its own name, or its id's start when it gave none. */
export function deviceLabel(device: Pick<DeviceSeen, 'device' | 'name'>): string {
  const name = device.name.trim();
  return name !== '' ? name : `Unnamed device ${shortId(device.device)}`;
}

/** "Last change Jan 3, 2027, 5:19 PM London time", from the stored UTC reading. */
export function lastChangeText(lastChangeAt: string | null): string {
  const instant = parseStored(lastChangeAt);
  if (!Number.isFinite(instant)) return 'No change from it yet';
  return `Last change ${formatLondon(instant, 'PPp')} London time`;
}

const sentence = (text: string) => {
  const trimmed = text.trim();
  return /[.!?]$/.test(trimmed) ? trimmed : `${trimmed}.`;
};

/** A file that could not be used: whose, which, why, and that it is tried again. */
export function fileProblemText(problem: FileProblem, devices: readonly DeviceSeen[]): string {
  const seen = devices.find((device) => device.device === problem.device);
  const who = seen ? deviceLabel(seen) : `the folder ${problem.device}`;
  return `${problem.file} from ${who} was not applied: ${sentence(problem.problem)} Quenlark reads it again at the next exchange.`;
}

/** The folder cannot be used (gone, not a folder, not writable): nothing is exchanged meanwhile. */
export function folderProblemText(problem: string): string {
  return `The sync folder cannot be used: ${sentence(problem)} Nothing is exchanged until it is back; choose it again, or another folder.`;
}

const changesText = (count: number) => (count === 1 ? '1 change of this device waits' : `${count} changes of this device wait`);

/** What the section shows for a status; null while it has not been read. */
export function syncView(status: SyncStatus | null): SyncView {
  if (status === null || !status.on) {
    return {
      on: false,
      folderText: status === null ? READING_TEXT : OFF_TEXT,
      deviceName: null,
      devices: [],
      noDevicesText: null,
      problems: [],
      waitingText: null,
      canTurnOff: false,
    };
  }
  const others = status.devices.filter((device) => !device.this_device);
  const problems = [
    ...(status.folder_problem !== null ? [folderProblemText(status.folder_problem)] : []),
    ...status.problems.map((problem) => fileProblemText(problem, status.devices)),
  ];
  return {
    on: true,
    folderText: status.folder,
    deviceName: status.device_name.trim() !== '' ? status.device_name : deviceLabel({ device: status.device, name: '' }),
    devices: others.map((device) => ({ key: device.device, name: deviceLabel(device), lastChange: lastChangeText(device.last_change_at) })),
    noDevicesText: others.length === 0 ? NO_OTHER_DEVICE : null,
    problems,
    waitingText:
      status.unexported_changes > 0 ? `${changesText(status.unexported_changes)} to be written to the folder.` : null,
    canTurnOff: true,
  };
}
