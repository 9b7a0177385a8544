// File ▸ New sprint from clipboard with real clipboard text.

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { focus, key, setClipboard, sqlite, waitForWindow, windowsOf } from '../lib/desktop.mjs';
import { events, invoke, waitForEvent } from '../lib/probe.mjs';

async function chooseImport(app) {
  const main = await waitForWindow(app.pid, 'Quenlark');
  await focus(main.id);
  await key('alt+f', 'c');
}

describe('clipboard import', () => {
  test('three confirmed rows become the current sprint with tasks ordered 0, 1, 2', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    assert.equal((await invoke(app.main, 'js_get_latest_sprint')).value.id, 1);

    await setClipboard('2\tWrite the docs\r\n1.5\tDesign\tReview the docs\n\n   \n0.25\t\tFix the login\t\t\n');
    await chooseImport(app);
    const dialog = await waitForWindow(app.pid, 'Confirm Import');
    await focus(dialog.id);
    await key('Return'); // Yes is the default button

    assert.deepEqual(await waitForEvent(app.main, 'sprint:load'), { name: 'sprint:load', payload: { sprintId: 2 } });
    assert.equal(await sqlite(app.database, 'select id from sprints where is_current = 1'), '2');
    assert.equal(
      await sqlite(app.database, 'select "order", text, time_estimate_in_minutes from tasks where sprint_id = 2 order by "order"'),
      '0|Write the docs|120\n1|Review the docs|90\n2|Fix the login|15',
    );
    const lines = app.lines();
    assert.ok(lines.includes('Test!'));
    assert.ok(lines.some((line) => line.startsWith('lines: ')));
    assert.ok(lines.includes('len: 3'));
  });

  test('a row of six columns shows the error dialog and creates nothing', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    assert.equal((await invoke(app.main, 'js_get_latest_sprint')).value.id, 1);

    await setClipboard('2\tFine\n1\ta\t\t\t\te\n');
    await chooseImport(app);
    const dialog = await waitForWindow(app.pid, 'Error');
    assert.equal((await windowsOf(app.pid)).some((w) => w.name === 'Confirm Import'), false);
    await focus(dialog.id);
    await key('Return');

    assert.equal(await sqlite(app.database, 'select count(*) from sprints'), '1');
    assert.equal(await sqlite(app.database, 'select count(*) from tasks'), '0');
    assert.deepEqual(await events(app.main), []);
  });
});
