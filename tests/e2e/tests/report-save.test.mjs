// The report window's Save report on the real app: the file chosen in the save dialog is written,
// and the confirmation names its whole path, however long, without cutting it.

import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { App } from '../lib/app.mjs';
import { focus, key, screenshot, screenshotsInSchemes, sh, sqlite, waitForWindow, waitUntil } from '../lib/desktop.mjs';
import { createTask, invoke } from '../lib/probe.mjs';

const folder = process.env.QUENLARK_SCREENSHOTS;

/**
 * A task with a quarter of an hour tracked today, and the report window opened on it by its key
 * (Ctrl+G), its card drawn.
 */
async function openReportOfADay(app) {
  const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
  const task = await createTask(app.main, sprint.id, { text: 'Write the docs', time_estimate_in_minutes: 60 });
  await sqlite(
    app.database,
    `insert into time_entries (task_id, note, created_at, ended_at, updated_at)
       values (${task.id}, null, datetime('now', '-20 minutes'), datetime('now', '-5 minutes'), datetime('now'))`,
  );

  const main = await waitForWindow(app.pid, 'Quenlark');
  await focus(main.id);
  await key('ctrl+g');
  const page = await app.page('quenlark://app/report');
  const window = await waitForWindow(app.pid, 'Report');
  await page.waitForSelector('::-p-aria([name="Write the docs"][role="article"])');
  return { page, window };
}

/** Save report, with the whole path typed into the save dialog's file name field. */
async function saveReportAs(app, page, file) {
  await page.click('::-p-aria([name="Save report"][role="button"])');
  const dialog = await waitForWindow(app.pid, 'Save report');
  await focus(dialog.id);
  // The file name field has the focus, holding the suggested name: replaced by the whole path.
  await key('ctrl+a');
  await sh('xdotool', ['type', '--delay', '20', file]);
  await key('Return');
}

test('"Saved to" shows the whole path of the saved file', async (t) => {
  const app = await App.start();
  t.after(() => app.stop());

  const { page, window } = await openReportOfADay(app);

  // A folder deep enough that its path is wider than the window.
  const deep = path.join(app.home, 'Documents', 'reports for the quarterly review of the team', 'december and the weeks around it');
  mkdirSync(deep, { recursive: true });
  const file = path.join(deep, 'report-of-the-sprint.csv');

  await saveReportAs(app, page, file);

  const status = await page.waitForSelector('::-p-aria([role="status"])');
  await waitUntil('the confirmation', async () => (await status.evaluate((p) => p.textContent)) === `Saved to ${file}`);
  assert.match(readFileSync(file, 'utf8'), /Write the docs/);

  // Every character of it is drawn inside the window: nothing cut, nothing beyond the edge.
  const drawn = await status.evaluate((p) => {
    const box = p.getBoundingClientRect();
    return { overflows: p.scrollWidth > p.clientWidth, right: box.right, width: document.documentElement.clientWidth };
  });
  assert.equal(drawn.overflows, false);
  assert.ok(drawn.right <= drawn.width, JSON.stringify(drawn));
  if (folder) await screenshot(window.id, path.join(folder, 'report-saved-to.png'));
});

test('a report that cannot be written is said in the notice area, the status line left empty', async (t) => {
  const app = await App.start();
  t.after(() => app.stop());

  const { page, window } = await openReportOfADay(app);

  // No file can be made in /sys, whoever runs the app. (Not /proc: the dialog's completer lists
  // its thousands of entries while the path is typed, and the keys after "/proc/" went missing.)
  await saveReportAs(app, page, '/sys/quenlark-report.csv');

  const alert = await page.waitForSelector('::-p-aria([role="alert"])', { timeout: 20000 });
  const text = await alert.evaluate((notice) => notice.querySelector('[data-testid="notice-text"]').textContent);
  assert.match(text, /^Not saved: saving the report to a file: .*\/sys\/quenlark-report\.csv/);
  assert.equal(await page.$eval('main', (main) => main.parentElement.querySelector(':scope > p[role="status"]').textContent), '');
  if (folder) await screenshotsInSchemes(page, window.id, folder, 'report-not-saved');
});
