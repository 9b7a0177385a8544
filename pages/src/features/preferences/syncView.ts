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
  /** One plain sentence or two for each problem: the folder first, then each file, then each row. */
  problems: string[];
  /** What waits, said only when something does: this device's changes not yet written, the
   * other devices' rows not yet in the tables. */
  notes: string[];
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

/**
 * A file that could not be used: whose, which, why, and that it is tried again; or a folder in
 * the synced folder's Quenlark/ that is no device's (no file named).
 */
export function fileProblemText(problem: FileProblem, devices: readonly DeviceSeen[]): string {
  if (problem.file === '') return `Quenlark/${problem.device}: ${sentence(problem.problem)}`;
  const seen = devices.find((device) => device.device === problem.device);
  const who = seen ? deviceLabel(seen) : `the folder ${problem.device}`;
  return `${problem.file} from ${who} was not applied: ${sentence(problem.problem)} Quenlark reads it again at the next exchange.`;
}

/** The folder cannot be used (gone, not a folder, not writable): the core's sentence, and what to do. */
export function folderProblemText(problem: string): string {
  return `${sentence(problem)} Sync carries on once the folder is back; or choose another folder.`;
}

const count = (n: number, one: string, many: string) => (n === 1 ? `1 ${one}` : `${n} ${many}`);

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
      notes: [],
      canTurnOff: false,
    };
  }
  const others = status.devices.filter((device) => !device.this_device);
  const problems = [
    ...(status.folder_problem !== null ? [folderProblemText(status.folder_problem)] : []),
    ...status.problems.map((problem) => fileProblemText(problem, status.devices)),
    ...status.row_problems.map(sentence),
  ];
  const notes = [
    ...(status.unexported_changes > 0
      ? [`${count(status.unexported_changes, 'change of this device waits', 'changes of this device wait')} to be written to the folder.`]
      : []),
    ...(status.waiting_rows > 0
      ? [`${count(status.waiting_rows, 'row from the other devices waits', 'rows from the other devices wait')} for changes not yet arrived.`]
      : []),
  ];
  return {
    on: true,
    folderText: status.folder,
    deviceName: status.device_name.trim() !== '' ? status.device_name : deviceLabel({ device: status.device, name: '' }),
    devices: others.map((device) => ({ key: device.device, name: deviceLabel(device), lastChange: lastChangeText(device.last_change_at) })),
    noDevicesText: others.length === 0 ? NO_OTHER_DEVICE : null,
    problems,
    notes,
    canTurnOff: true,
  };
}
