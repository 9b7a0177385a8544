// quenlark-cli beside the running app: the window follows what the terminal changes, the daily
// copy is made at start, and a restore waits for the app to close.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';

import { App, binary } from '../lib/app.mjs';
import { screenshot, waitForWindow, waitUntil } from '../lib/desktop.mjs';

const cliBinary = process.env.QUENLARK_CLI ?? path.join(path.dirname(binary), '../cli/quenlark-cli');
const folder = process.env.QUENLARK_SCREENSHOTS;

async function cli(app, ...args) {
  const run = promisify(execFile);
  const { stdout } = await run(cliBinary, args, { cwd: app.home, env: { PATH: process.env.PATH, HOME: app.home, DATABASE_URL: app.database } });
  return stdout;
}

async function cliFailure(app, ...args) {
  try {
    await cli(app, ...args);
  } catch (error) {
    return { code: error.code, stderr: error.stderr };
  }
  assert.fail(`quenlark-cli ${args.join(' ')} should fail`);
}

describe('the terminal beside the window', () => {
  test('a task added and started in the terminal shows in the window, the bar within 2 s', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    // The sprint is on display (its selector lists it) before the terminal changes anything.
    await app.main.waitForSelector('select[aria-label="Sprint"] option', { timeout: 20000 });

    // Today's copy is made at start, beside the database.
    const today = new Date().toISOString().slice(0, 10);
    await waitUntil('the daily copy', () => existsSync(path.join(app.home, 'backups', `data-${today}.db`)));

    const added = await cli(app, 'add', 'Answer the review');
    const id = Number(/#(\d+)/.exec(added)[1]);
    await app.main.waitForSelector(`[data-id="${id}"]`, { timeout: 5000 });

    const asked = Date.now();
    await cli(app, 'start', String(id));
    await app.main.waitForSelector('[data-testid="active-task-bar"]', { timeout: 2000 });
    const shownAfter = Date.now() - asked;
    assert.ok(shownAfter <= 2000, `the bar showed after ${shownAfter} ms`);
    assert.equal(await app.main.$eval('[data-testid="active-task-name"]', (el) => el.textContent), 'Answer the review');
    const window = await waitForWindow(app.pid, 'Quenlark');
    if (folder) await screenshot(window.id, path.join(folder, 'terminal-started.png'));

    // A restore is refused while the window runs, and changes nothing.
    await cli(app, 'backup', path.join(app.home, 'copy.db'));
    const refused = await cliFailure(app, 'restore', path.join(app.home, 'copy.db'));
    assert.equal(refused.code, 1);
    assert.match(refused.stderr, /Quenlark is running/);

    await cli(app, 'stop', '--note', 'done in the terminal');
    await app.main.waitForSelector('[data-testid="active-task-bar"]', { hidden: true, timeout: 3000 });
    assert.match(await cli(app, 'status'), /Not tracking/);
  });
});
