// The task window on the real app, opened from a task row's menu: a start corrected by typing,
// a time that does not parse, an entry deleted; the main window follows through the events.

import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { App } from '../lib/app.mjs';
import { focus, key, screenshot, screenshotsInSchemes, sqlite, waitForDb, waitForWindow, waitUntil, windowsOf } from '../lib/desktop.mjs';
import { installProbe, invoke, waitForEvent } from '../lib/probe.mjs';

const folder = process.env.QUENLARK_SCREENSHOTS;
const TASK = 'Write the release notes';

/** The main window's figure for the task: "Time spent <hours> of <estimate> hours". */
async function spentLabel(page) {
  return page.$eval('button[aria-label^="Time spent"]', (button) => button.getAttribute('aria-label'));
}

/** Replaces the text of a time box and presses Enter. */
async function typeTime(page, field, text) {
  const box = await page.waitForSelector(`input[aria-label="${field}"]`, { visible: true });
  await box.evaluate((input) => input.select());
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

const OUTLINE = (taskId) => `(${taskId}, 'Drafted the outline', '2026-06-15 09:30:00', '2026-06-15 10:30:00', '2026-06-15 10:30:00')`;

/**
 * The task (3 hours estimated) with the entries given as SQL value rows, shown in the main window
 * with its spent hours, and its task window opened as a person would: the row's menu, "Time
 * entries".
 */
async function openTaskWindow(app, entryRows, spentHours) {
  const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
  const task = (await invoke(app.main, 'js_create_task', { selectedSprintId: sprint.id })).value;
  await invoke(app.main, 'js_update_task', { task: { ...task, text: TASK, time_estimate_in_minutes: 180 } });
  await sqlite(
    app.database,
    `insert into time_entries (task_id, note, created_at, ended_at, updated_at) values ${entryRows(task.id).join(', ')}`,
  );
  await app.main.reload({ waitUntil: 'load' });
  await installProbe(app.main);
  await app.main.waitForSelector(`button[aria-label^="Time spent ${spentHours} of 3 hours"]`, { timeout: 20000 });
  await app.main.click(`::-p-aria([name="Actions for ${TASK}"])`);
  await (await app.main.waitForSelector('::-p-aria([name="Time entries"][role="menuitem"])', { visible: true })).click();
  const page = await app.page(`quenlark://app/task?id=${task.id}`);
  const window = await waitForWindow(app.pid, TASK);
  return { sprint, task, page, window };
}

test('correct, refuse and delete entries in the task window; the main window follows', async (t) => {
  const app = await App.start();
  t.after(() => app.stop());

  const mainWindow = await waitForWindow(app.pid, 'Quenlark');
  const { sprint, task, page, window } = await openTaskWindow(
    app,
    (id) => [OUTLINE(id), `(${id}, null, '2026-01-15 23:00:00', '2026-01-16 00:30:00', '2026-01-16 00:30:00')`],
    '2.50',
  );
  await page.waitForSelector('::-p-aria([name="Start 10:30 AM"])');
  assert.equal(await page.$eval('h1', (h) => h.textContent), TASK);
  const rows = await page.$$eval('li[aria-label^="Entry"]', (items) => items.map((item) => item.getAttribute('aria-label')));
  // Listed in the order the core answers, which the query leaves to SQLite's plan.
  assert.deepEqual([...rows].sort(), ['Entry Jan 15, 2026, 11:00 PM - 12:30 AM', 'Entry Jun 15, 2026, 10:30 AM - 11:30 AM']);

  if (folder) await screenshotsInSchemes(page, window.id, folder, 'task');

  // The day's picker opens on the entry's day; Escape closes it without a change.
  await page.click('::-p-aria([name="Day Jun 15, 2026"])');
  await page.waitForSelector('.react-datepicker', { visible: true });
  await new Promise((resolve) => setTimeout(resolve, 400)); // let it paint
  if (folder) {
    for (const scheme of ['light', 'dark']) {
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await new Promise((resolve) => setTimeout(resolve, 400));
      await screenshot(window.id, path.join(folder, `task-datepicker-${scheme}.png`));
    }
    await page.emulateMediaFeatures([]);
  }
  await page.keyboard.press('Escape');
  await page.waitForSelector('::-p-aria([name="Day Jun 15, 2026"])');

  // 10:00 AM in London on Jun 15 is 09:00 UTC: the entry grows by half an hour.
  await page.click('::-p-aria([name="Start 10:30 AM"])');
  await page.waitForSelector('input[aria-label="Start"]', { visible: true });
  await new Promise((resolve) => setTimeout(resolve, 400));
  if (folder) await screenshot(window.id, path.join(folder, 'task-time-box.png'));
  await typeTime(page, 'Start', '10:00 AM');
  await waitForDb(app.database, `select created_at, ended_at from time_entries where id = 1`, '2026-06-15 09:00:00|2026-06-15 10:30:00');
  const update = await waitForEvent(app.main, 'time-entries:update');
  assert.equal(update.payload.sprintId, sprint.id);
  assert.equal(update.payload.te.created_at, '2026-06-15 09:00:00');
  assert.equal(update.payload.te.note, 'Drafted the outline');
  await waitUntil('the main window to count the longer entry', async () => (await spentLabel(app.main)).startsWith('Time spent 3 of 3 hours'));

  // A time without AM or PM: the alert, the box stays, the database is untouched.
  const before = await sqlite(app.database, 'select * from time_entries order by id');
  await page.click('::-p-aria([name="End 11:30 AM"])');
  await typeTime(page, 'End', '11:45');
  const alert = await waitUntil('the alert', async () =>
    (await windowsOf(app.pid)).find((w) => w.name === 'Quenlark' && w.id !== mainWindow.id),
  );
  if (folder) await screenshot(alert.id, path.join(folder, 'task-alert.png'));
  await focus(alert.id);
  await key('Return');
  await waitUntil('the alert to close', async () => !(await windowsOf(app.pid)).some((w) => w.id === alert.id));
  assert.equal(await page.$eval('input[aria-label="End"]', (input) => input.value), '11:45');
  assert.equal(await sqlite(app.database, 'select * from time_entries order by id'), before);

  // Delete the second entry from its menu.
  await page.click('li[aria-label^="Entry Jan 15"] button[aria-label="Entry actions"]');
  await (await page.waitForSelector('::-p-aria([name="Delete entry"][role="menuitem"])', { visible: true })).click();
  await waitForDb(app.database, 'select id from time_entries order by id', '1');
  const removed = await waitForEvent(app.main, 'time-entries:remove');
  assert.deepEqual(removed.payload, { timeEntry: 2, sprintId: sprint.id });
  assert.equal(await page.$$eval('li[aria-label^="Entry"]', (items) => items.length), 1);
  await waitUntil('the main window to drop the deleted entry', async () => (await spentLabel(app.main)).startsWith('Time spent 1.50 of 3 hours'));
});

test('add a forgotten entry in the task window and take it back', async (t) => {
  const app = await App.start();
  t.after(() => app.stop());

  const { page, window } = await openTaskWindow(app, (id) => [OUTLINE(id)], '1');
  await page.waitForSelector('::-p-aria([name="Start 10:30 AM"])');

  // Keyboard only: the button, then the fields in order.
  await page.click('::-p-aria([name="Add entry"][role="button"])');
  await page.waitForSelector('form[aria-label="Add a forgotten entry"]', { visible: true });
  await page.$eval('form[aria-label="Add a forgotten entry"] input[type="date"]', (input) => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, '2026-06-15');
    input.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await page.focus('form[aria-label="Add a forgotten entry"] input[placeholder="hh:mm AM"]');
  await page.keyboard.type('11:30 AM');
  await page.keyboard.press('Tab');
  await page.keyboard.type('12:45 PM');
  await page.keyboard.press('Tab');
  await page.keyboard.type('Call with the printer');
  if (folder) await screenshotsInSchemes(page, window.id, folder, 'task-add-entry');
  await page.keyboard.press('Enter');
  // 11:30 AM in London on Jun 15 is 10:30 UTC: it starts as the first entry ends, no overlap.
  await waitForDb(
    app.database,
    `select created_at, ended_at, note from time_entries where id = 2`,
    '2026-06-15 10:30:00|2026-06-15 11:45:00|Call with the printer',
  );
  await page.waitForSelector('::-p-aria([name="Start 11:30 AM"])');
  const update = await waitForEvent(app.main, 'time-entries:update');
  assert.equal(update.payload.te.id, 2);
  await waitUntil('the main window to count the added entry', async () => (await spentLabel(app.main)).startsWith('Time spent 2.25 of 3 hours'));
  if (folder) await screenshotsInSchemes(page, window.id, folder, 'task-added-entry');

  // Ctrl+Z in the task window takes it back.
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
  await waitForDb(app.database, 'select count(*) from time_entries', '1');
});
