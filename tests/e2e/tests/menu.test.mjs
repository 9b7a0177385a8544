// The application menu, chosen from the keyboard like a person would.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { focus, key, sqlite, waitForWindow, windowsOf } from '../lib/desktop.mjs';
import { events, invoke, waitForEvent } from '../lib/probe.mjs';

describe('menu', () => {
  test('File ▸ New sprint creates a current sprint and every open page hears sprint:load', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    assert.equal((await invoke(app.main, 'js_get_latest_sprint')).value.id, 1);

    const main = await waitForWindow(app.pid, 'Quenlark');
    await focus(main.id);
    await key('ctrl+g');
    const report = await app.page('quenlark://app/report');

    await focus(main.id);
    await key('alt+f', 's');
    for (const page of [app.main, report]) {
      assert.deepEqual(await waitForEvent(page, 'sprint:load'), { name: 'sprint:load', payload: { sprintId: 2 } });
    }
    assert.equal(await sqlite(app.database, 'select id, is_current from sprints order by id'), '1|0\n2|1');
  });

  test('accelerators: new task, find, report and preferences', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const main = await waitForWindow(app.pid, 'Quenlark');
    await focus(main.id);

    await key('ctrl+n');
    await waitForEvent(app.main, 'task:new');
    await key('ctrl+f');
    await waitForEvent(app.main, 'task:find');
    assert.deepEqual(await events(app.main), [
      { name: 'task:new', payload: null },
      { name: 'task:find', payload: null },
    ]);

    await key('ctrl+g');
    const report = await waitForWindow(app.pid, 'Report');
    const reportPage = await app.page('quenlark://app/report');
    assert.deepEqual(await reportPage.evaluate(() => [innerWidth, innerHeight]), [800, 600]);
    // Chosen again from the report window itself: the open one is focused, no second one.
    await focus(report.id);
    await key('ctrl+g');
    await key('ctrl+comma');
    await waitForWindow(app.pid, 'Quenlark Preferences');
    const preferences = await app.page('quenlark://app/preferences');
    assert.deepEqual(await preferences.evaluate(() => [innerWidth, innerHeight]), [500, 600]);
    const names = (await windowsOf(app.pid)).map((w) => w.name).sort();
    assert.deepEqual(names, ['Quenlark', 'Quenlark Preferences', 'Report']);
  });
});
