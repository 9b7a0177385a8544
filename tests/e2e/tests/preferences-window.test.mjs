// The preferences window on the real app: the defaults written on first opening, an accent
// chosen with the mouse, the main window reloading with it and the settings file holding the
// whole object in its order; the theme chosen with the keys and the main window following it.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { App } from '../lib/app.mjs';
import { focus, key, screenshot, screenshotsInSchemes, waitForWindow, waitUntil } from '../lib/desktop.mjs';
import { installProbe, invoke } from '../lib/probe.mjs';

const folder = process.env.QUENLARK_SCREENSHOTS;

const DEFAULTS = {
  showAnimations: true,
  compactMode: false,
  theme: 'auto',
  accent: 'blue',
  endOfDayReminder: true,
  endOfDayReminderTime: '16:25',
  lunchReminder: true,
  lunchReminderTime: '12:10',
  inactivityReminder: true,
};

function settingsFile(app) {
  try {
    return readFileSync(path.join(app.dataDir, '.settings.dat'), 'utf8');
  } catch {
    return '';
  }
}

async function waitForSettingsFile(app, object) {
  const expected = JSON.stringify({ settings: object });
  await waitUntil(`.settings.dat to read ${expected}`, () => settingsFile(app).includes(expected)).catch((error) => {
    throw new Error(`${error.message}; it reads ${settingsFile(app)}`);
  });
}

test('choosing an accent stores the whole object and reloads the main window with it', async (t) => {
  const app = await App.start();
  t.after(() => app.stop());

  // A task being tracked, so the main window shows its accent on the row's pause symbol.
  const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
  const task = (await invoke(app.main, 'js_create_task', { selectedSprintId: sprint.id })).value;
  await invoke(app.main, 'js_update_task', { task: { ...task, text: 'Tracked task' } });
  const toggled = await invoke(app.main, 'js_toggle_active_task', { previousTask: null, newTask: task, sprint });
  assert.equal(toggled.ok, true, toggled.error);
  await app.main.reload({ waitUntil: 'load' });
  await installProbe(app.main);
  await app.main.waitForSelector('svg.fill-blue-600', { timeout: 20000 });

  const main = await waitForWindow(app.pid, 'Quenlark');
  await focus(main.id);
  await key('ctrl+comma');
  const page = await app.page('quenlark://app/preferences');
  const window = await waitForWindow(app.pid, 'Quenlark Preferences');

  // Nothing was stored: opening the window writes the defaults.
  await waitForSettingsFile(app, DEFAULTS);
  await page.waitForSelector('::-p-aria([name="Show Animations"][role="switch"])');
  assert.equal(
    await page.$eval('::-p-aria([name="Compact Mode"][role="switch"])', (s) => s.getAttribute('aria-checked')),
    'false',
  );

  if (folder) await screenshotsInSchemes(page, window.id, folder, 'preferences');

  await app.main.evaluate(() => {
    window.__beforeReload = true;
  });
  await page.click('::-p-aria([name="Select Purple accent color"])');

  // The preferences window recolours its own switches at once.
  await page.waitForSelector('::-p-aria([name="Show Animations"][role="switch"]).bg-purple-600');
  await waitForSettingsFile(app, { ...DEFAULTS, accent: 'purple' });

  // The main window reloads and draws the tracked task's pause symbol in the new accent.
  await waitUntil('the main window to reload', async () => {
    try {
      return await app.main.evaluate(() => window.__beforeReload === undefined && document.readyState === 'complete');
    } catch {
      return false; // between two documents
    }
  });
  await app.main.waitForSelector('svg.fill-purple-600', { timeout: 20000 });

  // A reminder change is stored but reloads nothing.
  await app.main.evaluate(() => {
    window.__beforeReload = true;
  });
  await page.click('::-p-aria([name="Lunch Reminder"][role="switch"])');
  await waitForSettingsFile(app, { ...DEFAULTS, accent: 'purple', lunchReminder: false });
  assert.equal(await page.$eval('::-p-aria([name="Lunch reminder time"])', (input) => input.disabled), true);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(await app.main.evaluate(() => window.__beforeReload), true);
});

/** The page's background as drawn: #e5e5e5 in the light scheme, #262626 in the dark one. */
const background = (page) => page.evaluate(() => getComputedStyle(document.body).backgroundColor);
const LIGHT = 'rgb(229, 229, 229)';
const DARK = 'rgb(38, 38, 38)';

async function reloaded(app, what) {
  await waitUntil(what, async () => {
    try {
      return await app.main.evaluate(() => window.__beforeReload === undefined && document.readyState === 'complete');
    } catch {
      return false; // between two documents
    }
  });
}

test('a theme chosen with the keyboard switches the main window, and System follows the desktop again', async (t) => {
  const app = await App.start();
  t.after(() => app.stop());
  const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
  const task = (await invoke(app.main, 'js_create_task', { selectedSprintId: sprint.id })).value;
  await invoke(app.main, 'js_update_task', { task: { ...task, text: 'Write the docs' } });
  await app.main.reload({ waitUntil: 'load' });
  await installProbe(app.main);

  // The desktop is light: so is everything until a theme is chosen.
  await app.main.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
  assert.equal(await background(app.main), LIGHT);

  const main = await waitForWindow(app.pid, 'Quenlark');
  await focus(main.id);
  await key('ctrl+comma');
  const page = await app.page('quenlark://app/preferences');
  const window = await waitForWindow(app.pid, 'Quenlark Preferences');
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'light' }]);
  await waitForSettingsFile(app, DEFAULTS);
  const system = await page.waitForSelector('::-p-aria([name="System"][role="radio"])');
  assert.equal(await system.evaluate((radio) => radio.checked), true);
  assert.equal(await page.$eval('[role="radiogroup"]', (group) => group.getAttribute('aria-labelledby')), 'theme-label');

  // Keys only: focus the System choice, then the arrow keys move the choice (Light, then Dark).
  await app.main.evaluate(() => {
    window.__beforeReload = true;
  });
  await system.focus();
  await focus(window.id);
  await key('Right', 'Right');
  await waitForSettingsFile(app, { ...DEFAULTS, theme: 'dark' });
  assert.equal(await background(page), DARK, 'the preferences window switches at once');
  await reloaded(app, 'the main window to reload');
  await waitUntil('the main window to turn dark', async () => (await background(app.main)) === DARK);
  assert.equal(await app.main.evaluate(() => document.documentElement.className), 'dark');
  if (folder) {
    await screenshot(window.id, path.join(folder, 'preferences-theme-dark.png'));
    // Drawn by the page itself: the preferences window lies over the main one on this desktop.
    await app.main.screenshot({ path: path.join(folder, 'main-theme-dark.png') });
  }

  // Light wins over a dark desktop.
  await app.main.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: 'dark' }]);
  await app.main.evaluate(() => {
    window.__beforeReload = true;
  });
  await page.click('::-p-aria([name="Light"][role="radio"])');
  await waitForSettingsFile(app, { ...DEFAULTS, theme: 'light' });
  await reloaded(app, 'the main window to reload again');
  await waitUntil('the main window to turn light', async () => (await background(app.main)) === LIGHT);
  if (folder) {
    await screenshot(window.id, path.join(folder, 'preferences-theme-light.png'));
    // Drawn by the page itself: the preferences window lies over the main one on this desktop.
    await app.main.screenshot({ path: path.join(folder, 'main-theme-light.png') });
  }

  // System: the desktop's dark appearance again.
  await focus(window.id);
  await page.click('::-p-aria([name="System"][role="radio"])');
  await waitForSettingsFile(app, DEFAULTS);
  await waitUntil('the main window to follow the desktop', async () => (await background(app.main)) === DARK);
  assert.equal(await background(page), DARK);
});
