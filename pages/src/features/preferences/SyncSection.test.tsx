import { fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SyncStatus } from '../../shared/bridge/records';
import { CommandError } from '../../shared/bridge/commandError';
import { NoticeArea } from '../../shared/notices/NoticeArea';
import { useNotices } from '../../shared/notices/notices';
import { AccentColorProvider } from '../../shared/ui/AccentColorProvider';
import { FakeBridge, contractResponder, installFakeChannel, type CommandHandlers } from '../../test/fakeBridge';
import { SyncSection } from './SyncSection';
import { NO_OTHER_DEVICE, OFF_TEXT } from './syncView';

let uninstall: (() => void) | undefined;
afterEach(() => {
  uninstall?.();
  useNotices.getState().clear();
});

const THIS = '0194a1b2-0000-7000-8000-000000000001';
const LAPTOP = '0194a1b2-0000-7000-8000-000000000002';

const OFF: SyncStatus = {
  on: false,
  folder: '',
  device: '',
  device_name: '',
  devices: [],
  problems: [],
  row_problems: [],
  folder_problem: null,
  unexported_changes: 0,
  waiting_rows: 0,
};

const onAt = (folder: string, extra: Partial<SyncStatus> = {}): SyncStatus => ({
  ...OFF,
  on: true,
  folder,
  device: THIS,
  device_name: 'desk',
  devices: [{ device: THIS, name: 'desk', this_device: true, last_change_at: null, last_seq: null }],
  ...extra,
});

/** The section over a fake shell: the commands' handlers, and what the folder dialog answers. */
async function open(handlers: CommandHandlers, chosen: string | null = null) {
  const bridge = new FakeBridge(
    contractResponder(handlers, (slot) => {
      if (slot === 'chooseSyncFolder') return { value: chosen };
      if (slot === 'storeGet') return { value: null };
      return undefined;
    }),
  );
  uninstall = installFakeChannel(bridge);
  render(
    <AccentColorProvider>
      <SyncSection />
      <NoticeArea />
    </AccentColorProvider>,
  );
  await vi.waitFor(() => expect(bridge.callsTo('invoke')).toHaveLength(1));
  return bridge;
}

const commands = (bridge: FakeBridge) => bridge.callsTo('invoke').map(([, name, args]) => `${name as string} ${args as string}`);
const section = () => screen.getByRole('region', { name: 'Sync' });
const button = (name: string) => within(section()).getByRole('button', { name });
const alertText = () => screen.queryByRole('alert')?.querySelector('[data-testid="notice-text"]')?.textContent ?? null;

describe('Preferences ▸ Sync', () => {
  it('turns sync on for the folder chosen in the dialog, opened where nothing is synced yet', async () => {
    const bridge = await open({ get_sync_status: () => OFF, turn_on_sync: ({ folder }) => onAt(folder) }, '/home/ann/Sync');
    await vi.waitFor(() => expect(within(section()).getByText(OFF_TEXT)).toBeTruthy());
    expect(within(section()).queryByRole('button', { name: 'Turn off sync' })).toBeNull();

    fireEvent.click(button('Choose folder…'));
    await vi.waitFor(() => expect(within(section()).getByText('/home/ann/Sync')).toBeTruthy());
    expect(bridge.callsTo('chooseSyncFolder').map(([, start]) => start)).toEqual(['']);
    expect(commands(bridge)).toEqual(['get_sync_status {}', 'turn_on_sync {"folder":"/home/ann/Sync"}']);
    expect(within(section()).getByText('desk')).toBeTruthy();
    expect(within(section()).getByText(NO_OTHER_DEVICE)).toBeTruthy();
    expect(screen.getByRole('status').textContent).toContain('Syncing through /home/ann/Sync');
    // The button says what it changes: the folder shown beside it.
    expect(button('Choose folder…').getAttribute('aria-describedby')).toBe('syncFolder-description');
  });

  it('sends nothing when the dialog is cancelled, and opens it on the folder synced now', async () => {
    const bridge = await open({ get_sync_status: () => onAt('/srv/sync') }, null);
    await vi.waitFor(() => expect(within(section()).getByText('/srv/sync')).toBeTruthy());
    fireEvent.click(button('Choose folder…'));
    await vi.waitFor(() => expect(bridge.callsTo('chooseSyncFolder')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(bridge.callsTo('chooseSyncFolder')[0]?.[1]).toBe('/srv/sync');
    expect(commands(bridge)).toEqual(['get_sync_status {}']);
    expect((button('Choose folder…') as HTMLButtonElement).disabled).toBe(false);
  });

  it('follows the shell’s status: the devices seen as a named list, and each problem', async () => {
    const bridge = await open({ get_sync_status: () => onAt('/srv/sync') });
    await vi.waitFor(() => expect(within(section()).getByText('/srv/sync')).toBeTruthy());
    bridge.deliver(
      'sync:status',
      onAt('/srv/sync', {
        devices: [
          { device: THIS, name: 'desk', this_device: true, last_change_at: null, last_seq: null },
          { device: LAPTOP, name: 'laptop', this_device: false, last_change_at: '2027-01-03 17:19:00', last_seq: 2 },
        ],
        problems: [{ device: LAPTOP, file: '000000000003.qops', problem: 'the checksum of record 2 is wrong' }],
        folder_problem: null,
      }),
    );
    const devices = await within(section()).findByRole('list', { name: 'Devices seen' });
    expect(within(devices).getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      'laptop: Last change Jan 3, 2027, 5:19 PM London time',
    ]);
    const problems = within(section()).getByRole('list', { name: 'Problems' });
    expect(within(problems).getAllByRole('listitem').map((item) => item.textContent)).toEqual([
      '000000000003.qops from laptop was not applied: the checksum of record 2 is wrong. Quenlark reads it again at the next exchange.',
    ]);
  });

  it('turns sync off', async () => {
    const bridge = await open({ get_sync_status: () => onAt('/srv/sync'), turn_off_sync: () => OFF });
    fireEvent.click(await within(section()).findByRole('button', { name: 'Turn off sync' }));
    await vi.waitFor(() => expect(within(section()).getByText(OFF_TEXT)).toBeTruthy());
    expect(commands(bridge)).toEqual(['get_sync_status {}', 'turn_off_sync {}']);
    expect(within(section()).queryByText('This device')).toBeNull();
    expect(screen.getByRole('status').textContent).toContain('Sync is off');
  });

  it.each<[string, CommandHandlers, string | null, string]>([
    [
      'a folder the core refuses',
      {
        get_sync_status: () => OFF,
        turn_on_sync: () => {
          throw new CommandError('invalid', 'Sync was not turned on: "/gone" is not a folder that exists');
        },
      },
      '/gone',
      'Not saved: turning sync on: Sync was not turned on: "/gone" is not a folder that exists',
    ],
    [
      'a status that cannot be read',
      {
        get_sync_status: () => {
          throw new Error('disk I/O error');
        },
      },
      null,
      'Could not read the sync status: disk I/O error',
    ],
  ])('says in the notice area what failed: %s', async (_, handlers, chosen, alert) => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await open(handlers, chosen);
    if (chosen !== null) fireEvent.click(button('Choose folder…'));
    await vi.waitFor(() => expect(alertText()).toBe(alert));
    expect(within(section()).queryByRole('button', { name: 'Turn off sync' })).toBeNull();
  });
});
