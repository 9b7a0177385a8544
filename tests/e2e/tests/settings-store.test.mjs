// The settings store on the real binary: only .settings.dat is a store, and a file the store
// could not read is never written over (a deep one no longer crashes the start).

import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { focus, key, waitForWindow } from '../lib/desktop.mjs';
import { bridgeCall, invoke } from '../lib/probe.mjs';

async function closeMainWindow(app) {
  const main = await waitForWindow(app.pid, 'Quenlark');
  await focus(main.id);
  await key('ctrl+w');
  return app.exit;
}

describe('settings store', () => {
  test('naming the database as a store is refused and the database is untouched after exit', async (t) => {
    const app = await App.start({ databaseUrl: false });
    t.after(() => app.stop());
    assert.equal((await invoke(app.main, 'js_get_latest_sprint')).ok, true);
    const before = readFileSync(app.database);

    for (const [method, args] of [
      ['storeGet', ['data.db', 'x']],
      ['storeSet', ['data.db', 'x', '1']],
      ['storeSave', ['data.db']],
    ]) {
      const reply = await bridgeCall(app.main, method, args);
      assert.deepEqual(reply, { ok: false, body: 'store file `data.db` refused: only .settings.dat is a store' }, method);
    }
    assert.deepEqual(await closeMainWindow(app), { code: 0, signal: null });
    assert.ok(readFileSync(app.database).equals(before), 'data.db is byte for byte as before');
  });

  test('a settings file nested 200,000 deep starts the app and is left as it is', async (t) => {
    const deep = `{"settings":${'['.repeat(200000)}${']'.repeat(200000)}}`;
    let settingsFile;
    const app = await App.start({
      seed: (home, dataDir) => {
        settingsFile = path.join(dataDir, '.settings.dat');
        writeFileSync(settingsFile, deep);
      },
    });
    t.after(() => app.stop());
    assert.deepEqual(await bridgeCall(app.main, 'storeGet', ['.settings.dat', 'settings']), { ok: true, body: 'null' });
    assert.equal((await invoke(app.main, 'js_get_latest_sprint')).ok, true, 'the app is alive');

    assert.deepEqual(await closeMainWindow(app), { code: 0, signal: null });
    assert.equal(readFileSync(settingsFile, 'utf8'), deep);
    assert.match(app.stderr, /was left as it is: nested deeper than 100 levels/);
  });

  test('a deep value sent by a page is refused, and the app lives on', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const deep = `${'['.repeat(200000)}${']'.repeat(200000)}`;
    const set = await bridgeCall(app.main, 'storeSet', ['.settings.dat', 'x', deep]);
    assert.deepEqual(set, { ok: false, body: 'value refused: nested deeper than 100 levels' });
    assert.deepEqual(await bridgeCall(app.main, 'storeGet', ['.settings.dat', 'x']), { ok: true, body: 'null' });
    assert.equal(app.exited, null);
  });
});
