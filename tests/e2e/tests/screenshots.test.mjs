// Screenshots of the main window in the light and the dark scheme, for people to look at.

import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { App } from '../lib/app.mjs';
import { screenshot, waitForWindow } from '../lib/desktop.mjs';
import { installProbe, invoke } from '../lib/probe.mjs';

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
