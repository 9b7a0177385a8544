// Screenshots of the main window in the light and the dark scheme, for people to look at.

import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { App } from '../lib/app.mjs';
import { screenshot, waitForWindow } from '../lib/desktop.mjs';
import { bridgeCall, installProbe, invoke } from '../lib/probe.mjs';

const folder = process.env.QUENLARK_SCREENSHOTS;

test('the main window in the light and dark schemes', { skip: !folder && 'QUENLARK_SCREENSHOTS is not set' }, async (t) => {
  const app = await App.start();
  t.after(() => app.stop());

  // A sprint worth looking at.
  const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
  for (const [text, minutes] of [['Write the release notes', 90], ['Review the login form', 45], ['Plan the next sprint', 60]]) {
    const task = (await invoke(app.main, 'js_create_task', { selectedSprintId: sprint.id })).value;
    const updated = await invoke(app.main, 'js_update_task', { task: { ...task, text, time_estimate_in_minutes: minutes } });
    assert.equal(updated.ok, true, updated.error);
  }
  await app.main.reload({ waitUntil: 'load' });
  await installProbe(app.main);
  const main = await waitForWindow(app.pid, 'Quenlark');

  for (const scheme of ['light', 'dark']) {
    await app.main.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    await new Promise((resolve) => setTimeout(resolve, 800)); // let the page settle and repaint
    const file = path.join(folder, `main-${scheme}.png`);
    await screenshot(main.id, file);
    assert.ok(statSync(file).size > 1000, `${file} holds a picture`);
  }
});

test('tracking seen from a new sprint, empty states and right-to-left names, light and dark', { skip: !folder && 'QUENLARK_SCREENSHOTS is not set' }, async (t) => {
  const app = await App.start();
  t.after(() => app.stop());

  const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
  const names = ['Write the release notes', 'כתיבת הערות השחרור לגרסה הבאה של היישום עם כל הפרטים החשובים', 'A very long name that does not fit on one row of the main window at all, so it is cut'];
  const tasks = [];
  for (const text of names) {
    const task = (await invoke(app.main, 'js_create_task', { selectedSprintId: sprint.id })).value;
    const named = { ...task, text, time_estimate_in_minutes: 60 };
    assert.equal((await invoke(app.main, 'js_update_task', { task: named })).ok, true);
    tasks.push(named);
  }
  const started = await invoke(app.main, 'js_toggle_active_task', { previousTask: null, newTask: tasks[1], sprint });
  assert.equal(started.ok, true, started.error);
  await app.main.reload({ waitUntil: 'load' });
  await installProbe(app.main);
  const main = await waitForWindow(app.pid, 'Quenlark');

  const shoot = async (name) => {
    for (const scheme of ['light', 'dark']) {
      await app.main.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await new Promise((resolve) => setTimeout(resolve, 800));
      const file = path.join(folder, `${name}-${scheme}.png`);
      await screenshot(main.id, file);
      assert.ok(statSync(file).size > 1000, `${file} holds a picture`);
    }
  };
  await app.main.waitForSelector('[data-testid="active-task-bar"]');
  await shoot('main-tracking');

  // The estimate editor, open.
  await app.main.click('button[aria-label^="Time spent"]');
  await app.main.waitForSelector('input[aria-label="Estimate in hours"]');
  await shoot('main-estimate-editor');

  // The pale yellow accent, animations off: the stop button keeps its colour, the symbol reads.
  const settings = { showAnimations: false, accent: 'yellow' };
  assert.equal((await bridgeCall(app.main, 'storeSet', ['.settings.dat', 'settings', JSON.stringify(settings)])).ok, true);
  await app.main.reload({ waitUntil: 'load' });
  await installProbe(app.main);
  await app.main.waitForSelector('[data-testid="active-task-bar"]');
  await shoot('main-yellow-still');

  // A new sprint: the list is empty, the bar still shows the task of the older sprint.
  assert.equal((await invoke(app.main, 'create_new_sprint')).ok, true);
  await app.main.reload({ waitUntil: 'load' });
  await installProbe(app.main);
  await app.main.waitForSelector('[data-testid="active-task-bar"]');
  await app.main.waitForSelector('p[role="status"]');
  await shoot('main-new-sprint-tracking');
});
