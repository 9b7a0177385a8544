// The database thread on the real binary: calls sent without waiting keep their order, the window
// answers while the database is held, and a failed import says so in the "Error" dialog.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { describe, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { focus, key, screenshot, setClipboard, sqlite, waitForWindow, waitUntil } from '../lib/desktop.mjs';
import { bridgeCall, invoke } from '../lib/probe.mjs';

// A second connection that holds the write lock until released.
async function holdWriteLock(database) {
  const holder = spawn('sqlite3', [database], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  holder.stdout.setEncoding('utf8').on('data', (chunk) => (out += chunk));
  holder.stdin.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
  await waitUntil('the lock', () => out.includes('locked'));
  return {
    release: () =>
      new Promise((resolve) => {
        holder.on('exit', resolve);
        holder.stdin.end('ROLLBACK;\n.quit\n');
      }),
  };
}

// Sends every call at once from inside the page and answers the replies in the order sent.
async function sendAll(page, calls) {
  return page.evaluate(async (calls) => {
    const probe = window.__probe;
    const ids = calls.map(([command, args]) => {
      const callId = probe.nextId++;
      probe.send({ type: 6, object: 'bridge', method: probe.methods.invoke, args: [callId, command, JSON.stringify(args)] });
      return callId;
    });
    const deadline = Date.now() + 30000;
    while (!ids.every((id) => probe.replies[id])) {
      if (Date.now() > deadline) throw new Error('not every call was answered');
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    return ids.map((id) => probe.replies[id]);
  }, calls);
}

describe('database thread', () => {
  test('calls sent without waiting run in the order sent', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
    const task = (await invoke(app.main, 'js_create_task', { selectedSprintId: sprint.id })).value;

    const calls = [];
    for (let i = 0; i < 60; i++) {
      calls.push(['js_update_task', { task: { ...task, text: `edit ${i}` } }]);
      if (i % 10 === 0) calls.push(['js_create_task', { selectedSprintId: sprint.id }]);
    }
    calls.push(['get_task', { taskId: task.id }]);
    const replies = await sendAll(app.main, calls);
    assert.ok(replies.every((r) => r.ok), JSON.stringify(replies.find((r) => !r.ok)));
    assert.equal(JSON.parse(replies.at(-1).body).text, 'edit 59');
    const createdIds = replies.filter((r, i) => calls[i][0] === 'js_create_task').map((r) => JSON.parse(r.body).id);
    assert.deepEqual(createdIds, [...createdIds].sort((a, b) => a - b), 'created in the order sent');
    assert.equal(await sqlite(app.database, `select text from tasks where id = ${task.id}`), 'edit 59');
  });

  test('the window answers while a command waits for the database', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
    const lock = await holdWriteLock(app.database);
    let released = false;
    t.after(() => !released && lock.release());

    const pending = invoke(app.main, 'js_create_task', { selectedSprintId: sprint.id });
    const started = Date.now();
    assert.deepEqual(await bridgeCall(app.main, 'platform', []), { ok: true, body: '"linux"' });
    const platformMs = Date.now() - started;
    assert.ok(platformMs < 1000, `platform answered after ${platformMs} ms`);

    await lock.release();
    released = true;
    const created = await pending;
    assert.equal(created.ok, true, created.error);
  });

  test('closing the window with writes still queued ends cleanly and keeps every write', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
    const ids = await app.main.evaluate((sprintId) => {
      const probe = window.__probe;
      const ids = [];
      for (let i = 0; i < 300; i++) {
        const callId = probe.nextId++;
        probe.send({ type: 6, object: 'bridge', method: probe.methods.invoke, args: [callId, 'js_create_task', JSON.stringify({ selectedSprintId: sprintId })] });
        ids.push(callId);
      }
      return ids;
    }, sprint.id);
    await app.main.waitForFunction((first) => window.__probe.replies[first], { polling: 5 }, ids[0]);
    const answered = await app.main.evaluate((ids) => ids.filter((id) => window.__probe.replies[id]?.ok).length, ids);
    const main = await waitForWindow(app.pid, 'Quenlark');
    await focus(main.id);
    await key('ctrl+w');
    assert.deepEqual(await app.exit, { code: 0, signal: null });
    const stored = Number(await sqlite(app.database, 'select count(*) from tasks'));
    assert.ok(stored >= answered, `${stored} stored, ${answered} answered before the close`);
    // What reached the queue before the end is all there: the tasks' ids run without a gap.
    assert.equal(await sqlite(app.database, 'select max(id) - min(id) + 1 = count(*) from tasks'), '1');
  });

  test('a failed import shows its error in the "Error" dialog', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    assert.equal((await invoke(app.main, 'js_get_latest_sprint')).value.id, 1);
    const lock = await holdWriteLock(app.database);
    let released = false;
    t.after(() => !released && lock.release());

    await setClipboard('2\tWrite the docs\n1\tReview\n');
    const main = await waitForWindow(app.pid, 'Quenlark');
    await focus(main.id);
    await key('alt+f', 'c');
    const confirm = await waitForWindow(app.pid, 'Confirm Import');
    await focus(confirm.id);
    await key('Return');

    // The busy timeout passes, then the import gives up with its message.
    const error = await waitForWindow(app.pid, 'Error');
    await screenshot(error.id, path.join(process.env.QUENLARK_SCREENSHOTS, 'import-error.png'));
    assert.match(app.stderr, /database is locked/);
    await lock.release();
    released = true;

    await focus(error.id);
    await key('Return');
    assert.equal(await sqlite(app.database, 'select count(*) from tasks'), '0');
    assert.equal(await sqlite(app.database, 'select id from sprints where is_current = 1'), '1');
  });
});
