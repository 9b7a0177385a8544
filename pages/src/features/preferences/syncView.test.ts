import { describe, expect, it } from 'vitest';
import type { DeviceSeen, SyncStatus } from '../../shared/bridge/records';
import { NO_OTHER_DEVICE, OFF_TEXT, READING_TEXT, syncView, type SyncView } from './syncView';

const THIS = '0194a1b2-0000-7000-8000-000000000001';
const LAPTOP = '0194a1b2-0000-7000-8000-000000000002';
const NAMELESS = '0194c3d4-0000-7000-8000-000000000003';

const device = (id: string, name: string, extra: Partial<DeviceSeen> = {}): DeviceSeen => ({
  device: id,
  name,
  this_device: false,
  last_change_at: null,
  last_seq: null,
  ...extra,
});

const on = (extra: Partial<SyncStatus> = {}): SyncStatus => ({
  on: true,
  folder: '/home/ann/Sync',
  device: THIS,
  device_name: 'desk',
  devices: [device(THIS, 'desk', { this_device: true, last_change_at: '2027-01-03 09:00:00', last_seq: 4 })],
  problems: [],
  row_problems: [],
  folder_problem: null,
  unexported_changes: 0,
  waiting_rows: 0,
  ...extra,
});

const shown = (view: SyncView) => ({
  folderText: view.folderText,
  deviceName: view.deviceName,
  devices: view.devices.map((row) => `${row.name}: ${row.lastChange}`),
  noDevicesText: view.noDevicesText,
  problems: view.problems,
  notes: view.notes,
  canTurnOff: view.canTurnOff,
});

const nothingElse = { deviceName: null, devices: [], noDevicesText: null, problems: [], notes: [], canTurnOff: false };

describe('what Preferences ▸ Sync shows', () => {
  it.each<[string, SyncStatus | null, ReturnType<typeof shown>]>([
    ['not read yet', null, { folderText: READING_TEXT, ...nothingElse }],
    ['off', { ...on(), on: false, folder: '' }, { folderText: OFF_TEXT, ...nothingElse }],
    [
      'on, no other device yet (this device is not listed among the others)',
      on(),
      {
        folderText: '/home/ann/Sync',
        deviceName: 'desk',
        devices: [],
        noDevicesText: NO_OTHER_DEVICE,
        problems: [],
        notes: [],
        canTurnOff: true,
      },
    ],
    [
      'devices seen: named or not, written or not, in summer (BST) and winter',
      on({
        devices: [
          device(THIS, 'desk', { this_device: true }),
          device(LAPTOP, 'laptop', { last_change_at: '2027-07-01 16:05:00', last_seq: 12 }),
          device(NAMELESS, ' ', { last_change_at: '2027-01-03 17:19:00', last_seq: 1 }),
          device('0194e5f6-0000-7000-8000-000000000004', 'tablet'),
        ],
      }),
      {
        folderText: '/home/ann/Sync',
        deviceName: 'desk',
        devices: [
          'laptop: Last change Jul 1, 2027, 5:05 PM London time',
          'Unnamed device 0194c3d4: Last change Jan 3, 2027, 5:19 PM London time',
          'tablet: No change from it yet',
        ],
        noDevicesText: null,
        problems: [],
        notes: [],
        canTurnOff: true,
      },
    ],
    [
      'a clock ahead and a damaged file, from a known device and from a folder that names none',
      on({
        devices: [device(THIS, 'desk', { this_device: true }), device(LAPTOP, 'laptop')],
        problems: [
          {
            device: LAPTOP,
            file: '000000000003.qops',
            problem: `Changes from device ${LAPTOP} are dated 7 minutes ahead of this machine's clock, more than the 5 allowed; they wait until the clocks agree. Check the date and time on both machines.`,
          },
          { device: 'stray', file: '000000000001.qops', problem: 'record 3 of 10 is cut short: the file is still arriving or was truncated' },
        ],
      }),
      {
        folderText: '/home/ann/Sync',
        deviceName: 'desk',
        devices: ['laptop: No change from it yet'],
        noDevicesText: null,
        problems: [
          `000000000003.qops from laptop was not applied: Changes from device ${LAPTOP} are dated 7 minutes ahead of this machine's clock, more than the 5 allowed; they wait until the clocks agree. Check the date and time on both machines. Quenlark reads it again at the next exchange.`,
          '000000000001.qops from the folder stray was not applied: record 3 of 10 is cut short: the file is still arriving or was truncated. Quenlark reads it again at the next exchange.',
        ],
        notes: [],
        canTurnOff: true,
      },
    ],
    [
      'the folder gone, with this device’s changes waiting, and a device with no name of its own',
      on({
        device_name: '',
        folder_problem: 'The synced folder /home/ann/Sync is gone (unplugged, renamed or deleted); nothing was exchanged.',
        unexported_changes: 3,
      }),
      {
        folderText: '/home/ann/Sync',
        deviceName: 'Unnamed device 0194a1b2',
        devices: [],
        noDevicesText: NO_OTHER_DEVICE,
        problems: [
          'The synced folder /home/ann/Sync is gone (unplugged, renamed or deleted); nothing was exchanged. Sync carries on once the folder is back; or choose another folder.',
        ],
        notes: ['3 changes of this device wait to be written to the folder.'],
        canTurnOff: true,
      },
    ],
    [
      'a stray folder in Quenlark/, a row the tables refuse, rows and one change waiting',
      on({
        problems: [{ device: 'notes', file: '', problem: "this folder's name is not a device's id; it is skipped" }],
        row_problems: ['A time entry from laptop ends before it starts; it waits'],
        unexported_changes: 1,
        waiting_rows: 2,
      }),
      {
        folderText: '/home/ann/Sync',
        deviceName: 'desk',
        devices: [],
        noDevicesText: NO_OTHER_DEVICE,
        problems: [
          "Quenlark/notes: this folder's name is not a device's id; it is skipped.",
          'A time entry from laptop ends before it starts; it waits.',
        ],
        notes: [
          '1 change of this device waits to be written to the folder.',
          '2 rows from the other devices wait for changes not yet arrived.',
        ],
        canTurnOff: true,
      },
    ],
  ])('%s', (_, status, expected) => {
    expect(shown(syncView(status))).toEqual(expected);
  });

  it('gives each device row its id as key, so two devices of one name stay apart', () => {
    const view = syncView(on({ devices: [device(LAPTOP, 'laptop'), device(NAMELESS, 'laptop')] }));
    expect(view.devices.map((row) => row.key)).toEqual([LAPTOP, NAMELESS]);
  });
});
