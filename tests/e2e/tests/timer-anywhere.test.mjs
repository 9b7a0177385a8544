// Tracked time away from the keyboard, and the timer reached from the tray.

import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { screenshot, sqlite, waitForWindow, waitUntil } from '../lib/desktop.mjs';
import { bridgeCall, events, installProbe, invoke } from '../lib/probe.mjs';

const folder = process.env.QUENLARK_SCREENSHOTS;

async function createTask(app, text) {
  const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
  const task = (await invoke(app.main, 'js_create_task', { selectedSprintId: sprint.id })).value;
  const named = { ...task, text };
  assert.equal((await invoke(app.main, 'js_update_task', { task: named })).ok, true);
  return named;
}

async function reload(app) {
  await app.main.reload({ waitUntil: 'load' });
  await installProbe(app.main);
}

const parseStored = (value) => Date.parse(`${value.replace(' ', 'T')}Z`);
const trackedTask = (app) => sqlite(app.database, "select ifnull(active_task_id, 'none') from sprints where id = 1");

describe('the timer from anywhere', () => {
  test('back after 11 idle minutes: "Discard it and carry on" ends the entry where the idleness began and tracks on', async (t) => {
    const dir = mkdtempSync(path.join(tmpdir(), 'quenlark-idle-'));
    const idleFile = path.join(dir, 'idle-seconds');
    writeFileSync(idleFile, '0');
    const app = await App.start({ env: { QUENLARK_IDLE_SECONDS_FILE: idleFile } });
    t.after(async () => {
      await app.stop();
      rmSync(dir, { recursive: true, force: true });
    });
    const task = await createTask(app, 'Review the login form');
    // Tracked for half an hour already.
    await sqlite(app.database, `update sprints set active_task_id = ${task.id}, active_task_started_at = datetime('now', '-30 minutes') where id = 1`);
    await reload(app);
    await app.main.waitForSelector('[data-testid="active-task-bar"]');

    const reported = (seconds) => async () =>
      (await events(app.main)).some((e) => e.name === 'session:idle' && e.payload.idleSeconds === seconds);
    writeFileSync(idleFile, '660');
    await waitUntil('the idle report', reported(660));
    assert.equal(await app.main.$('[data-testid="idle-dialog"]'), null, 'nothing is asked while the user is away');
    writeFileSync(idleFile, '1');
    const dialog = await app.main.waitForSelector('[data-testid="idle-dialog"]', { timeout: 20000 });
    const returnedAt = Date.now();
    assert.match(await dialog.evaluate((el) => el.textContent), /^You were away for 1[12]m“Review the login form” was tracked/);

    if (folder) {
      const window = await waitForWindow(app.pid, 'Quenlark');
      for (const scheme of ['light', 'dark']) {
        await app.main.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
        await new Promise((resolve) => setTimeout(resolve, 500));
        await screenshot(window.id, path.join(folder, `idle-return-${scheme}.png`));
      }
      await app.main.emulateMediaFeatures([]);
    }

    await (await app.main.waitForSelector('::-p-aria(Discard it and carry on)')).click();
    await app.main.waitForSelector('[data-testid="idle-dialog"]', { hidden: true });
    const row = await waitUntil('the trimmed entry', async () => {
      const found = await sqlite(app.database, 'select task_id, created_at, ended_at from time_entries');
      return found && parseStored(found.split('|')[2]) < returnedAt - 600_000 ? found : null;
    });
    const [taskId, start, end] = row.split('|');
    assert.equal(Number(taskId), task.id);
    const lengthSeconds = (parseStored(end) - parseStored(start)) / 1000;
    // 30 minutes tracked, of which the last 11 were away (a few seconds' leeway for the reports).
    assert.ok(lengthSeconds > 30 * 60 - 660 - 30 && lengthSeconds < 30 * 60 - 660 + 30, `entry of ${lengthSeconds} s`);
    assert.equal(await trackedTask(app), String(task.id), 'still tracking');
    const restarted = await sqlite(app.database, 'select active_task_started_at from sprints where id = 1');
    assert.ok(Math.abs(parseStored(restarted) - Date.now()) < 60_000, 'tracking starts again now');
  });

  test('the tray shows the tracked task with its time, stops it, and starts a recent one again', async (t) => {
    const app = await App.start({ env: { QUENLARK_TRAY_TEST_HOOK: '1' } });
    t.after(() => app.stop());
    const task = await createTask(app, 'Write the release notes');
    await sqlite(app.database, `update sprints set active_task_id = ${task.id}, active_task_started_at = datetime('now', '-65 minutes') where id = 1`);
    await reload(app);
    await app.main.waitForSelector('[data-testid="active-task-bar"]');

    // Xvfb has no tray host, so the menu is driven through the shell's test hook.
    const choose = (item) => bridgeCall(app.main, 'emitEvent', ['test:tray', JSON.stringify({ item })], { answered: false });
    // `ask`: the menu is asked for again until it comes (the tray is made a moment after the
    // first screen).
    const menuSeen = async (check, { ask = false } = {}) =>
      waitUntil(
        'the tray menu',
        async () => {
          if (ask) await choose('refresh');
          const menus = (await events(app.main)).filter((e) => e.name === 'test:tray-menu');
          const last = menus.at(-1)?.payload.items;
          return last && check(last) ? last : null;
        },
        { interval: ask ? 250 : 100 },
      );

    const tracking = await menuSeen((items) => items.some((i) => i.id === 'stop'), { ask: true });
    assert.deepEqual(tracking.map((i) => [i.id, i.text, i.enabled]), [
      ['show', 'Show Quenlark', true],
      ['tracking', 'Tracking Write the release notes \u2014 1h 5m', false],
      ['stop', 'Stop', true],
      ['quit', 'Quit', true],
    ]);

    await choose('stop');
    await app.main.waitForSelector('[data-testid="active-task-bar"]', { hidden: true });
    assert.equal(await trackedTask(app), 'none');
    assert.equal(await sqlite(app.database, 'select count(*) from time_entries'), '1');

    const stopped = await menuSeen((items) => items.some((i) => i.id === `start:${task.id}`));
    assert.deepEqual(stopped.map((i) => i.text), ['Show Quenlark', 'Not tracking', 'Start Write the release notes', 'Quit']);
    await choose(`start:${task.id}`);
    await app.main.waitForSelector('[data-testid="active-task-bar"]');
    assert.equal(await trackedTask(app), String(task.id));
  });
});
