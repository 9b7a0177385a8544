// Start-up and exit of the real application.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { App, binary } from '../lib/app.mjs';
import { focus, key, sqlite, waitForWindow } from '../lib/desktop.mjs';
import { bridgeCall, invoke } from '../lib/probe.mjs';

const migrationsDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../migrations');
const migrationCount = readdirSync(migrationsDir, { withFileTypes: true }).filter((e) => e.isDirectory()).length;

describe('start-up', () => {
  test('a first start creates the data folder and the database with every migration recorded', async (t) => {
    const app = await App.start({ databaseUrl: false });
    t.after(() => app.stop());

    assert.ok(existsSync(app.dataDir), `${app.dataDir} exists`);
    assert.ok(existsSync(app.database), `${app.database} exists`);
    assert.equal(migrationCount, 9);
    assert.equal(await sqlite(app.database, 'select count(*) from schema_migrations'), String(migrationCount));

    // The main window: an untitled window whose page is 500 × 700.
    await waitForWindow(app.pid, 'Quenlark');
    assert.deepEqual(await app.main.evaluate(() => [innerWidth, innerHeight]), [500, 700]);
    assert.equal(app.main.url(), 'quenlark://app/index.html');
  });

  test('a command from the page is answered, and an unknown one refused with its text', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());

    const latest = await invoke(app.main, 'js_get_latest_sprint');
    assert.equal(latest.ok, true, latest.error);
    assert.equal(latest.value.id, 1);
    assert.equal(latest.value.is_current, true);

    assert.deepEqual(await invoke(app.main, 'no_such_command'), { ok: false, error: 'command no_such_command not found' });
    assert.deepEqual(await bridgeCall(app.main, 'platform', []), { ok: true, body: '"linux"' });
  });

  test('a database that cannot be opened stops the start with its message and a failure status', async (t) => {
    const home = mkdtempSync(path.join(tmpdir(), 'quenlark-e2e-'));
    t.after(() => rmSync(home, { recursive: true, force: true }));
    writeFileSync(path.join(home, 'not-a-folder'), '');
    const database = path.join(home, 'not-a-folder', 'data.db');
    const child = spawn(binary, [], {
      cwd: home,
      env: {
        PATH: process.env.PATH,
        DISPLAY: process.env.DISPLAY,
        DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS,
        HOME: home,
        DATABASE_URL: database,
        QTWEBENGINE_DISABLE_SANDBOX: '1',
      },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.setEncoding('utf8').on('data', (chunk) => (stderr += chunk));
    const code = await new Promise((resolve) => child.on('exit', resolve));
    assert.notEqual(code, 0);
    assert.match(stderr, new RegExp(`Error connecting to .*not-a-folder`));
  });
});

describe('exit', () => {
  test('closing the last window ends the run with status 0 and saves the settings once more', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const set = await bridgeCall(app.main, 'storeSet', ['.settings.dat', 'settings', JSON.stringify({ accent: 'green' })]);
    assert.equal(set.ok, true, set.body);
    const settingsFile = path.join(app.dataDir, '.settings.dat');
    assert.equal(existsSync(settingsFile), false, 'a set alone does not write the file');

    const main = await waitForWindow(app.pid, 'Quenlark');
    await focus(main.id);
    await key('ctrl+w');
    assert.deepEqual(await app.exit, { code: 0, signal: null });
    assert.equal(readFileSync(settingsFile, 'utf8'), '{"settings":{"accent":"green"}}');
  });

  test('File ▸ Quit ends the run with status 0 while several windows are open', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const main = await waitForWindow(app.pid, 'Quenlark');
    await focus(main.id);
    await key('ctrl+g');
    await waitForWindow(app.pid, 'Report');

    const again = await waitForWindow(app.pid, 'Quenlark');
    await focus(again.id);
    await key('alt+f');
    await key('Up', 'Return'); // the last item of the File menu is Quit
    assert.deepEqual(await app.exit, { code: 0, signal: null });
  });
});
