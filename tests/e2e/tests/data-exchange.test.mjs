// File ▸ Export data and Import data on the real app, through the app's own file dialogs. Those
// list the data folder without opening its files: a dialog that opened the database's files to
// guess their icons would drop SQLite's locks when it closed them, and a reader in another
// process could then take the write-ahead log away from under the app.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { App } from '../lib/app.mjs';
import { focus, key, screenshot, sh, sqlite, waitForWindow, waitUntil } from '../lib/desktop.mjs';
import { createTask, invoke } from '../lib/probe.mjs';

const folder = process.env.QUENLARK_SCREENSHOTS;

/** The whole path typed into the file dialog's name field, as a user would. */
async function answerFileDialog(app, title, file) {
  const dialog = await waitForWindow(app.pid, title);
  await focus(dialog.id);
  if (folder) await screenshot(dialog.id, path.join(folder, `${title.toLowerCase().replace(/ /g, '-')}-dialog.png`));
  await key('ctrl+a');
  await sh('xdotool', ['type', '--delay', '20', file]);
  await key('Return');
}

test('data exported through the file dialog comes back in through it, the database sound after', async (t) => {
  const app = await App.start();
  t.after(() => app.stop());

  const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
  await createTask(app.main, sprint.id, { text: 'Write the docs', time_estimate_in_minutes: 60 });
  const main = await waitForWindow(app.pid, 'Quenlark');

  // Shown the data folder itself, with the database and its -wal and -shm in it.
  const file = path.join(path.dirname(app.database), 'quenlark-export.json');
  await focus(main.id);
  await key('alt+f', 'e');
  await answerFileDialog(app, 'Export data', file);
  await waitUntil('the export', async () => {
    try {
      return JSON.parse(readFileSync(file, 'utf8')).tasks.some((task) => task.text === 'Write the docs');
    } catch {
      return false;
    }
  });
  // Another process reads while the app runs: with the app's locks in place it leaves the
  // write-ahead log alone.
  assert.equal((await sqlite(app.database, 'pragma integrity_check')).trim(), 'ok');
  // The confirmation, "Exported to …", answered.
  const done = await waitForWindow(app.pid, 'Export data');
  await focus(done.id);
  await key('Return');

  await focus(main.id);
  await key('alt+f', 'i');
  await answerFileDialog(app, 'Import data', file);
  const question = await waitForWindow(app.pid, 'Import data');
  await focus(question.id);
  await key('Return');
  await waitUntil('the import', async () => Number((await sqlite(app.database, "select count(*) from tasks where text = 'Write the docs'")).trim()) === 2);

  // The app's own connections still read and write.
  const again = await createTask(app.main, sprint.id, { text: 'After the import' });
  assert.ok(again.id > 0);
});
