// Undo of a delete on the real app: a task with sub-tasks and time entries is deleted from its
// row, then brought back from the delete's notice; redo and undo follow with the real keys. The
// rows return with their ids, and the report adds up what it did before.

import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { App } from '../lib/app.mjs';
import { focus, key, screenshot, sqlite, waitForDb, waitForWindow, waitUntil, windowsOf } from '../lib/desktop.mjs';
import { createTask, installProbe, invoke } from '../lib/probe.mjs';

const folder = process.env.QUENLARK_SCREENSHOTS;

const TASKS = 'select id || "|" || ifnull(parent_task_id, "-") || "|" || text || "|" || "order" from tasks order by id';
const ENTRIES = 'select id || "|" || task_id || "|" || ifnull(note, "-") || "|" || created_at || "|" || ended_at from time_entries order by id';

async function rowIds(page) {
  return page.$$eval('[data-id]', (rows) => rows.map((row) => Number(row.getAttribute('data-id'))).sort((a, b) => a - b));
}

async function waitForRows(page, ids) {
  const sorted = [...ids].sort((a, b) => a - b);
  await waitUntil(`rows ${sorted}`, async () => JSON.stringify(await rowIds(page)) === JSON.stringify(sorted));
}

test('a deleted task comes back with its sub-tasks, entries and ids, and the report agrees', async (t) => {
  const app = await App.start();
  t.after(() => app.stop());
  const page = app.main;

  const sprint = (await invoke(page, 'js_get_latest_sprint')).value;
  const make = async (text, parentId = null) => (await createTask(page, sprint.id, { text, time_estimate_in_minutes: 120 }, parentId)).id;
  const parent = await make('Release');
  const first = await make('Build', parent);
  const second = await make('Sign', parent);
  const keep = await make('Other work');
  await sqlite(
    app.database,
    `insert into time_entries (task_id, note, created_at, ended_at, updated_at) values
       (${parent}, 'planning', '2026-12-14 09:00:00', '2026-12-14 10:00:00', '2026-12-14 10:00:00'),
       (${first}, null, '2026-12-14 10:00:00', '2026-12-14 12:20:00', '2026-12-14 12:20:00'),
       (${second}, 'keys', '2026-12-14 13:00:00', '2026-12-14 13:15:00', '2026-12-14 13:15:00'),
       (${keep}, null, '2026-12-14 14:00:00', '2026-12-14 14:30:00', '2026-12-14 14:30:00')`,
  );
  const range = { sprintId: sprint.id, fromDay: '2026-12-14', toDay: '2026-12-14' };
  const report = async () => (await invoke(page, 'get_report_cards', range)).value;
  const before = { tasks: await sqlite(app.database, TASKS), entries: await sqlite(app.database, ENTRIES), report: await report() };
  assert.equal(before.report.total_seconds, (60 + 140 + 15 + 30) * 60);

  await page.reload({ waitUntil: 'load' });
  await installProbe(page);
  await waitForRows(page, [parent, first, second, keep]);
  const mainWindow = await waitForWindow(app.pid, 'Quenlark');

  // Delete from the row's menu; the question is the window shell's own dialog.
  await (await page.waitForSelector('button[aria-label="Actions for Release"]')).click();
  const item = await page.waitForFunction(
    () => [...document.querySelectorAll('[role="menuitem"]')].find((item) => item.textContent === 'Delete task'),
    { polling: 50 },
  );
  await item.asElement().click();
  const dialog = await waitUntil('the question dialog', async () =>
    (await windowsOf(app.pid)).find((w) => w.name === 'Quenlark' && w.id !== mainWindow.id),
  );
  await focus(dialog.id);
  await key('Return');
  await waitForRows(page, [keep]);
  await waitForDb(app.database, 'select count(*) from time_entries', '1');
  assert.equal((await report()).total_seconds, 30 * 60);

  // The delete's notice offers Undo.
  const undo = await page.waitForFunction(
    () => [...document.querySelectorAll('[role="status"] button')].find((button) => button.textContent === 'Undo'),
    { polling: 50 },
  );
  if (folder) await screenshot(mainWindow.id, path.join(folder, 'undo-delete-notice.png'));
  await undo.asElement().click();
  await waitForRows(page, [parent, first, second, keep]);
  assert.equal(await sqlite(app.database, TASKS), before.tasks);
  assert.equal(await sqlite(app.database, ENTRIES), before.entries);
  assert.deepEqual(await report(), before.report);

  // Redo and undo again from the keyboard, pressed on the window as a person would; the focus
  // is on the page, not in a field, so the keys are the window's and not a text's.
  await page.evaluate(() => (document.activeElement instanceof HTMLElement ? document.activeElement.blur() : undefined));
  await focus(mainWindow.id);
  await key('ctrl+y');
  await waitForRows(page, [keep]);
  await waitForDb(app.database, 'select count(*) from tasks', '1');
  await key('ctrl+z');
  await waitForRows(page, [parent, first, second, keep]);
  assert.equal(await sqlite(app.database, TASKS), before.tasks);
  assert.equal(await sqlite(app.database, ENTRIES), before.entries);
  assert.deepEqual(await report(), before.report);
  if (folder) await screenshot(mainWindow.id, path.join(folder, 'undo-delete-restored.png'));
});
