// A write the database refuses: another program holds the database's write lock longer than the
// app waits for it, so a rename cannot be stored. The row must show the stored name again and
// the window must say why.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { screenshot, sh, sqlite, waitForWindow, waitUntil } from '../lib/desktop.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const folder = process.env.QUENLARK_SCREENSHOTS ?? path.join(root, 'screenshots');

/** A second connection, in its own process, holding the write lock until released. */
async function holdWriteLock(database) {
  const holder = spawn('sqlite3', [database], { stdio: ['pipe', 'ignore', 'pipe'] });
  let stderr = '';
  holder.stderr.on('data', (chunk) => (stderr += chunk));
  holder.stdin.write('BEGIN IMMEDIATE;\n');
  // Held once a writer that will not wait is turned away.
  await waitUntil('the lock held by the second connection', async () => {
    try {
      await sh('sqlite3', [database, 'BEGIN IMMEDIATE; ROLLBACK;']);
      return false;
    } catch {
      return true;
    }
  });
  return async () => {
    holder.stdin.end('ROLLBACK;\n.quit\n');
    await new Promise((resolve) => holder.once('exit', resolve));
    assert.equal(stderr, '', 'the holding connection failed');
  };
}

const nameButton = (page, id, name) =>
  page.waitForFunction(
    (id, name) => [...document.querySelectorAll(`[data-id="${id}"] button`)].find((button) => button.textContent === name),
    { polling: 50, timeout: 20000 },
    id,
    name,
  );

describe('a write the database refuses', () => {
  test('a rename under a lock held past the busy timeout is refused, shown as stored and explained', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const page = app.main;
    await page.waitForFunction(() => document.querySelector('select[aria-label="Sprint"] option'), { polling: 50, timeout: 20000 });
    await sqlite(app.database, "insert into tasks (sprint_id, text, \"order\") values (1, 'Write the plan', 0)");
    // The page reads the task written behind its back when it loads again.
    await page.evaluate(() => window.location.reload()).catch(() => undefined);
    const id = Number(await sqlite(app.database, 'select id from tasks'));
    await (await nameButton(page, id, 'Write the plan')).asElement().click();
    await page.waitForFunction((id) => document.activeElement?.id === `task-name-edit-${id}`, { polling: 50 }, id);

    const release = await holdWriteLock(app.database);
    try {
      await page.keyboard.type('Renamed while locked');
      await page.keyboard.press('Enter');
      await nameButton(page, id, 'Renamed while locked');

      // The core waits 5 s for the lock, then refuses; the page puts the stored name back.
      const notice = await page.waitForFunction(
        () => document.querySelector('[role="alert"]')?.textContent,
        { polling: 100, timeout: 20000 },
      );
      assert.equal(
        await notice.jsonValue(),
        'Not saved: renaming "Write the plan": another program was writing to the database; try again in a moment',
      );
      await nameButton(page, id, 'Write the plan');

      mkdirSync(folder, { recursive: true });
      const window = await waitForWindow(app.pid, 'Quenlark');
      await screenshot(window.id, path.join(folder, 'refused-rename.png'));
    } finally {
      await release();
    }
    assert.equal(await sqlite(app.database, `select text from tasks where id = ${id}`), 'Write the plan');

    // Dismissed from the keyboard: the notice's button takes the focus, Escape closes it.
    await page.focus('[role="alert"] button[aria-label="Dismiss"]');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('[role="alert"]'), { polling: 50, timeout: 20000 });
  });
});
