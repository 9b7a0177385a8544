// Sync on the real app: the folder chosen in Preferences ▸ Sync's folder dialog turns sync on,
// the section drawn in its states (off, on with the devices seen, with problems), and a change
// file that lands in another device's folder shown in the open main window within 2 s.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { App, binary } from '../lib/app.mjs';
import { focus, key, screenshotsInSchemes, sh, sqlite, waitForDb, waitForWindow, waitUntil } from '../lib/desktop.mjs';
import { bridgeCall, createTask, invoke, waitForEvent } from '../lib/probe.mjs';

const cliBinary = process.env.QUENLARK_CLI ?? path.join(path.dirname(binary), '../cli/quenlark-cli');
const shots = process.env.QUENLARK_SCREENSHOTS;

/** quenlark-cli on a database of its own (another machine's), in the app's home. */
async function cli(app, database, ...args) {
  const run = promisify(execFile);
  const { stdout } = await run(cliBinary, args, { cwd: app.home, env: { PATH: process.env.PATH, HOME: app.home, DATABASE_URL: database } });
  return stdout;
}

/** Preferences opened by its key from the main window, with the Sync section drawn. */
async function openPreferences(app) {
  const main = await waitForWindow(app.pid, 'Quenlark');
  await focus(main.id);
  await key('ctrl+comma');
  const page = await app.page('quenlark://app/preferences');
  const window = await waitForWindow(app.pid, 'Quenlark Preferences');
  await page.waitForSelector('::-p-aria([name="Choose folder…"][role="button"])');
  return { page, window };
}

/** The Sync section scrolled into view, for its screenshots. */
async function showSyncSection(page) {
  await page.$eval('section[aria-labelledby="sync-heading"]', (section) => section.scrollIntoView({ block: 'start' }));
}

/** A status sent to every window as the shell sends it after an exchange. */
async function sendStatus(page, status) {
  await bridgeCall(page, 'emitEvent', ['sync:status', JSON.stringify(status)], { answered: false });
}

const DESK = '0194a1b2-0000-7000-8000-000000000001';
const LAPTOP = '0194a1b2-0000-7000-8000-000000000002';
const NAMELESS = '0194c3d4-0000-7000-8000-000000000003';

test('the folder chosen in the dialog turns sync on; the section in its states', async (t) => {
  const app = await App.start();
  t.after(() => app.stop());
  const synced = path.join(app.home, 'Sync', 'Shared with the laptop');
  mkdirSync(synced, { recursive: true });

  const { page, window } = await openPreferences(app);
  await showSyncSection(page);
  await page.waitForSelector('::-p-text(Sync is off.)');
  if (shots) await screenshotsInSchemes(page, window.id, shots, 'preferences-sync-off');

  await page.click('::-p-aria([name="Choose folder…"][role="button"])');
  const dialog = await waitForWindow(app.pid, 'Choose the folder to sync through');
  await focus(dialog.id);
  // The folder name field has the focus: the whole path typed there, then chosen.
  await key('ctrl+a');
  await sh('xdotool', ['type', '--delay', '20', synced]);
  await key('Return');

  await waitForDb(app.database, 'select folder from sync_device', synced);
  assert.equal(await sqlite(app.database, 'select name from sync_device'), (await sh('hostname', [])).trim());
  // The shell follows: its first exchange sends the status (sent before the ones below, which
  // it would otherwise replace).
  await waitForEvent(page, 'sync:status');

  // The section in its states, drawn from statuses as the shell sends them.
  await sendStatus(page, {
    on: true,
    folder: synced,
    device: DESK,
    device_name: 'desk',
    devices: [
      { device: DESK, name: 'desk', this_device: true, last_change_at: '2027-01-03 17:40:00', last_seq: 3 },
      { device: LAPTOP, name: 'laptop', this_device: false, last_change_at: '2027-01-03 17:19:00', last_seq: 12 },
      { device: NAMELESS, name: '', this_device: false, last_change_at: null, last_seq: null },
    ],
    problems: [],
    row_problems: [],
    folder_problem: null,
    unexported_changes: 0,
    waiting_rows: 0,
  });
  const devices = await page.waitForSelector('::-p-aria([name="Devices seen"][role="list"])');
  assert.deepEqual(
    await devices.evaluate((list) => [...list.querySelectorAll('li')].map((item) => item.textContent)),
    ['laptop: Last change Jan 3, 2027, 5:19 PM London time', 'Unnamed device 0194c3d4: No change from it yet'],
  );
  await showSyncSection(page);
  if (shots) await screenshotsInSchemes(page, window.id, shots, 'preferences-sync-on');

  await sendStatus(page, {
    on: true,
    folder: synced,
    device: DESK,
    device_name: 'desk',
    devices: [
      { device: DESK, name: 'desk', this_device: true, last_change_at: '2027-01-03 17:40:00', last_seq: 3 },
      { device: LAPTOP, name: 'laptop', this_device: false, last_change_at: '2027-01-03 17:19:00', last_seq: 12 },
    ],
    problems: [
      {
        device: LAPTOP,
        file: '000000000013.qops',
        problem: `Changes from device ${LAPTOP} are dated 7 minutes ahead of this machine's clock, more than the 5 allowed; they wait until the clocks agree. Check the date and time on both machines.`,
      },
      { device: LAPTOP, file: '000000000014.qops', problem: 'record 3 of 10 is cut short: the file is still arriving or was truncated' },
    ],
    row_problems: [],
    folder_problem: `The synced folder ${synced} is gone (unplugged, renamed or deleted); nothing was exchanged.`,
    unexported_changes: 4,
    waiting_rows: 0,
  });
  await page.waitForSelector('::-p-aria([name="Problems"][role="list"])');
  await showSyncSection(page);
  if (shots) await screenshotsInSchemes(page, window.id, shots, 'preferences-sync-problems');

  await page.click('::-p-aria([name="Turn off sync"][role="button"])');
  await waitForDb(app.database, 'select folder is null from sync_device', '1');
});

test(
  'a change file landing in another device’s folder shows in the open main window within 2 s',
  async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
    await createTask(app.main, sprint.id, { text: 'Plan the week' });
    await app.main.reload({ waitUntil: 'load' });
    await app.main.waitForSelector('::-p-text(Plan the week)', { timeout: 20000 });

    // Two machines, each with its own copy of the synced folder; the test carries the files
    // between them as a sync engine would, so the moment a file lands is the test's own.
    const desk = path.join(app.home, 'Sync');
    const laptopHome = mkdtempSync(path.join(tmpdir(), 'quenlark-laptop-'));
    t.after(() => rmSync(laptopHome, { recursive: true, force: true }));
    const laptop = path.join(laptopHome, 'Sync');
    const laptopDatabase = path.join(laptopHome, 'laptop.db');
    mkdirSync(desk);
    mkdirSync(laptop);
    const carry = (from, to) => {
      for (const device of readdirSync(path.join(from, 'Quenlark'))) {
        const source = path.join(from, 'Quenlark', device);
        const target = path.join(to, 'Quenlark', device);
        mkdirSync(target, { recursive: true });
        for (const file of readdirSync(source)) {
          if (existsSync(path.join(target, file))) continue;
          copyFileSync(path.join(source, file), path.join(target, `.${file}.arriving`));
          renameSync(path.join(target, `.${file}.arriving`), path.join(target, file));
        }
      }
    };

    const changeFiles = (folder) =>
      existsSync(path.join(folder, 'Quenlark'))
        ? readdirSync(path.join(folder, 'Quenlark')).flatMap((device) =>
            readdirSync(path.join(folder, 'Quenlark', device)).filter((file) => file.endsWith('.qops')),
          )
        : [];

    // Turned on from the terminal: the app follows, and seeds its folder with its whole state.
    await cli(app, app.database, 'sync', 'on', desk);
    await waitUntil('the desk’s first change file', () => changeFiles(desk).length > 0);
    carry(desk, laptop);

    await cli(app, laptopDatabase, 'sync', 'on', laptop);
    await cli(app, laptopDatabase, 'add', 'Call the supplier');
    const landed = Date.now();
    carry(laptop, desk);

    await app.main.waitForFunction(
      () => [...document.querySelectorAll('[data-id]')].some((row) => row.textContent.includes('Call the supplier')),
      { timeout: 5000, polling: 20 },
    );
    const shownAfter = Date.now() - landed;
    t.diagnostic(`the laptop's task showed ${shownAfter} ms after its file landed`);
    assert.ok(shownAfter <= 2000, `the laptop's task showed ${shownAfter} ms after its file landed`);

    const { page, window } = await openPreferences(app);
    const devices = await page.waitForSelector('::-p-aria([name="Devices seen"][role="list"])');
    const rows = await devices.evaluate((list) => [...list.querySelectorAll('li')].map((item) => item.textContent));
    assert.equal(rows.length, 1, JSON.stringify(rows));
    assert.match(rows[0], /: Last change \w{3} \d{1,2}, \d{4}, \d{1,2}:\d{2} [AP]M London time$/);
    await showSyncSection(page);
    if (shots) await screenshotsInSchemes(page, window.id, shots, 'preferences-sync-devices');
  },
);
