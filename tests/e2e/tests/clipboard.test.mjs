// File ▸ New sprint from clipboard with real clipboard text.

import assert from 'node:assert/strict';
import path from 'node:path';
import { describe, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { ACCESSIBLE_ENV, accessibleTexts } from '../lib/accessibility.mjs';
import { focus, key, screenshot, setClipboard, sqlite, waitForWindow, waitUntil, windowsOf } from '../lib/desktop.mjs';
import { events, invoke, waitForEvent } from '../lib/probe.mjs';

const folder = process.env.QUENLARK_SCREENSHOTS;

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

  test('the question shows the first rows as tasks, a header row among them, and how many more', async (t) => {
    const app = await App.start({ env: ACCESSIBLE_ENV });
    t.after(() => app.stop());
    assert.equal((await invoke(app.main, 'js_get_latest_sprint')).value.id, 1);

    const rows = ['Hours\tTask', '2\t<b>Write</b> the docs', '1.5\tDesign\tReview the docs', '0.25\t\tFix the login\t\t'];
    for (let i = 1; i <= 4; i += 1) rows.push(`1\tMore ${i}`);
    await setClipboard(`${rows.join('\n')}\n`);
    await chooseImport(app);
    const dialog = await waitForWindow(app.pid, 'Confirm Import');
    await focus(dialog.id);

    // Read as a screen reader reads it: the question, then beside it what will be created.
    let texts = [];
    await waitUntil('the question to be exposed', async () => (texts = await accessibleTexts('Confirm Import')).length > 0);
    assert.ok(texts.includes('Create new sprint with 8 tasks?'), texts.join(' | '));
    const preview = texts.find((text) => text.startsWith('Estimate '));
    assert.deepEqual(preview?.split(/\n|\\n/), [
      'Estimate (first column, in hours) and task (last column):',
      '0m · Task (“Hours” is not a number of hours)',
      '2h · <b>Write</b> the docs',
      '1h 30m · Review the docs',
      '15m · Fix the login',
      '1h · More 1',
      '… and 3 more tasks',
    ]);
    if (folder) await screenshot(dialog.id, path.join(folder, 'clipboard-preview.png'));

    await key('Escape'); // No
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal((await windowsOf(app.pid)).some((w) => w.name === 'Confirm Import'), false);
    assert.equal(await sqlite(app.database, 'select count(*) from sprints'), '1');
    assert.equal(await sqlite(app.database, 'select count(*) from tasks'), '0');
    assert.deepEqual(await events(app.main), []);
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
