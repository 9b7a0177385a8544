// The report window on the real app: a range of London days typed into its fields, a card's
// total held against the database, and the report copied to the real clipboard.

import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { App } from '../lib/app.mjs';
import { focus, key, screenshot, screenshotsInSchemes, sh, sqlite, waitForWindow, waitUntil } from '../lib/desktop.mjs';
import { createTask, invoke } from '../lib/probe.mjs';

const folder = process.env.QUENLARK_SCREENSHOTS;

/** Types a date into one of the report's day fields, replacing what it shows. */
async function typeDay(page, id, text) {
  const field = await page.waitForSelector(`input#${id}`);
  await field.click();
  await field.evaluate((input) => input.select());
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

/** A card's total as the window writes it, from a number of seconds. */
function totalText(seconds) {
  if (seconds <= 3600) return `${Math.round(seconds / 60)}m`;
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.ceil((seconds - hours * 3600) / 60);
  return minutes === 60 ? `${hours + 1}h 0m` : `${hours}h ${minutes}m`;
}

test('a report over London days: its cards, a total against the database, and a copy on the clipboard', async (t) => {
  const app = await App.start();
  t.after(() => app.stop());

  const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
  const deploy = await createTask(app.main, sprint.id, { text: 'Deploy the release', time_estimate_in_minutes: 60 });
  const logs = await createTask(app.main, sprint.id, { text: 'Check the logs', time_estimate_in_minutes: 30 }, deploy.id);
  // A name pasted from a spreadsheet row: copied, it must stay text.
  const formula = await createTask(app.main, sprint.id, { text: '=HYPERLINK("http://x","y")', time_estimate_in_minutes: 15 });
  await sqlite(
    app.database,
    `insert into time_entries (task_id, note, created_at, ended_at, updated_at) values
       (${deploy.id}, 'Jun 15 in London', '2026-06-15 22:30:00', '2026-06-15 23:00:00', '2026-06-15 23:00:00'),
       (${deploy.id}, 'Just after midnight', '2026-06-15 23:30:00', '2026-06-16 00:15:30', '2026-06-16 00:15:30'),
       (${deploy.id}, null, '2026-06-16 08:00:00', '2026-06-16 08:20:00', '2026-06-16 08:20:00'),
       (${logs.id}, 'Quiet night', '2026-06-16 09:00:00', '2026-06-16 09:10:45', '2026-06-16 09:10:45'),
       (${formula.id}, '+1+1' || char(9) || 'tab', '2026-06-16 12:00:00', '2026-06-16 12:05:00', '2026-06-16 12:05:00')`,
  );

  const main = await waitForWindow(app.pid, 'Quenlark');
  await focus(main.id);
  await key('ctrl+g');
  const page = await app.page('quenlark://app/report');
  const window = await waitForWindow(app.pid, 'Report');
  // The report's document declares no colour scheme.
  assert.equal(await page.$('meta[name="color-scheme"]'), null);

  await typeDay(page, 'report-to', '16/06/2026');
  await typeDay(page, 'report-from', '16/06/2026');
  await page.waitForSelector('::-p-aria([name="Deploy the release"][role="article"])');
  await page.waitForFunction(() => document.querySelectorAll('article li p:first-child').length === 4);

  // Jun 16 in London runs from 23:00 UTC on Jun 15: the 22:30 UTC entry is Jun 15's.
  const range = `created_at between '2026-06-15 23:00:00' and '2026-06-16 22:59:59'`;
  const own = Number(await sqlite(app.database, `select sum(abs(round((julianday(ended_at) - julianday(created_at)) * 86400))) from time_entries where task_id = ${deploy.id} and ${range}`));
  const subSeconds = Number(await sqlite(app.database, `select sum(abs(round((julianday(ended_at) - julianday(created_at)) * 86400))) from time_entries where task_id = ${logs.id} and ${range}`));
  const card = await page.$('::-p-aria([name="Deploy the release"][role="article"])');
  // A sub-task counts in its parent's card to the second, as in its own pill.
  assert.equal(await card.$eval('[data-testid="card-total"]', (pill) => pill.textContent), totalText(own + subSeconds));
  assert.equal(totalText(own + subSeconds), '1h 17m');
  // The range's grand total is the cards' totals as shown, added up: 1h 17m and 5m.
  assert.equal(await page.$eval('[data-testid="grand-total"]', (pill) => pill.textContent), '1h 22m');
  const rows = await card.$$eval('li p:first-child', (items) => items.map((item) => item.textContent));
  assert.deepEqual(rows, [
    'Jun 16, 2026, 12:30:00 AM - Jun 16, 2026, 1:15:30 AM',
    'Jun 16, 2026, 9:00:00 AM - Jun 16, 2026, 9:20:00 AM',
    'Jun 16, 2026, 10:00:00 AM - Jun 16, 2026, 10:10:45 AM',
  ]);

  if (folder) await screenshotsInSchemes(page, window.id, folder, 'report');

  // The copy reaches the desktop's clipboard, where another program reads it.
  await focus(window.id);
  await page.click('::-p-aria([name="Copy report"])');
  await page.waitForSelector('::-p-text(Copied 4 rows)');
  const copied = await waitUntil('the clipboard to hold the report', async () => {
    const text = await sh('xclip', ['-selection', 'clipboard', '-o']).catch(() => '');
    return text.startsWith('Task\t') && text;
  });
  assert.equal(
    copied,
    [
      'Task\tSub-task\tDate\tStart\tEnd\tMinutes\tNote',
      'Deploy the release\t\t2026-06-16\t00:30\t01:15\t46\tJust after midnight',
      'Deploy the release\t\t2026-06-16\t09:00\t09:20\t20\t',
      'Deploy the release\tCheck the logs\t2026-06-16\t10:00\t10:10\t11\tQuiet night',
      `'=HYPERLINK("http://x","y")\t\t2026-06-16\t13:00\t13:05\t5\t'+1+1 tab`,
    ].join('\n'),
  );

  // The week as a timesheet, Monday to Sunday: Jun 16, 2026 is a Tuesday, the only day asked for.
  await page.click('::-p-aria([name="Week"][role="button"])');
  const row = await page.waitForSelector(`tr[data-id="${deploy.id}"]`);
  assert.deepEqual(await row.$$eval('td', (cells) => cells.map((cell) => cell.textContent)), ['', '1h 17m', '', '', '', '', '', '1h 17m']);
  if (folder) await screenshot(window.id, path.join(folder, 'report-week.png'));

  // A From day after the To day is said plainly, and no cards are shown.
  await page.click('::-p-aria([name="Cards"][role="button"])');
  await typeDay(page, 'report-from', '17/06/2026');
  await page.waitForSelector('::-p-text(The From day (17/06/2026) is after the To day (16/06/2026))');
  assert.equal(await page.$$eval('article', (cards) => cards.length), 0);
  if (folder) await screenshot(window.id, path.join(folder, 'report-from-after-to.png'));
});
