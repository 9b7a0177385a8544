// The desktop around the app: X windows and keys (xdotool), the clipboard (xclip), screenshots
// (ImageMagick's import), the database (sqlite3) and the notification daemon (dunstctl).

import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { statSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

export async function sh(command, args, options = {}) {
  const { stdout } = await run(command, args, { encoding: 'utf8', ...options });
  return stdout.trim();
}

export async function waitUntil(what, check, { timeout = 20000, interval = 100 } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

/** Visible X windows of a process, with their titles and sizes. */
export async function windowsOf(pid) {
  let ids;
  try {
    ids = (await sh('xdotool', ['search', '--onlyvisible', '--pid', String(pid)])).split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
  const windows = [];
  for (const id of ids) {
    try {
      const name = await sh('xdotool', ['getwindowname', id]);
      const geometry = await sh('xdotool', ['getwindowgeometry', '--shell', id]);
      const value = (key) => Number(geometry.match(new RegExp(`${key}=(\\d+)`))[1]);
      windows.push({ id, name, width: value('WIDTH'), height: value('HEIGHT') });
    } catch {
      // gone meanwhile
    }
  }
  return windows;
}

export async function waitForWindow(pid, name) {
  return waitUntil(`window "${name}"`, async () => (await windowsOf(pid)).find((w) => w.name === name));
}

export async function focus(windowId) {
  await sh('xdotool', ['windowfocus', '--sync', windowId]);
}

/** Presses keys the way a person would, e.g. key('alt+f', 's'). */
export async function key(...keys) {
  await sh('xdotool', ['key', '--clearmodifiers', '--delay', '80', ...keys]);
}

/** Puts text on the clipboard; xclip keeps serving it in the background. */
export async function setClipboard(text) {
  await new Promise((resolve, reject) => {
    const xclip = spawn('xclip', ['-selection', 'clipboard', '-i'], { stdio: ['pipe', 'ignore', 'ignore'] });
    xclip.on('error', reject);
    xclip.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`xclip exited ${code}`))));
    xclip.stdin.end(text);
  });
}

export async function screenshot(windowId, file) {
  await sh('import', ['-window', windowId, file]);
}

/**
 * Screenshots of a window in the light and the dark colour scheme, as `<name>-light.png` and
 * `<name>-dark.png` in `folder`; the page goes back to the desktop's scheme afterwards.
 */
export async function screenshotsInSchemes(page, windowId, folder, name) {
  for (const scheme of ['light', 'dark']) {
    await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
    await new Promise((resolve) => setTimeout(resolve, 600));
    const file = path.join(folder, `${name}-${scheme}.png`);
    await screenshot(windowId, file);
    assert.ok(statSync(file).size > 1000, `${file} holds a picture`);
  }
  await page.emulateMediaFeatures([]);
}

export async function sqlite(database, query) {
  return sh('sqlite3', [database, query]);
}

/** Waits until a query on the database reads `expected`; a timeout says what it read last. */
export async function waitForDb(database, query, expected) {
  let last;
  await waitUntil(`${query} to read ${JSON.stringify(expected)}`, async () => {
    last = await sqlite(database, query);
    return last === expected;
  }).catch((error) => {
    throw new Error(`${error.message}; it reads ${JSON.stringify(last)}`);
  });
}

/** Notifications the daemon has shown or still shows. */
export async function notificationCount() {
  const displayed = Number(await sh('dunstctl', ['count', 'displayed']));
  const history = Number(await sh('dunstctl', ['count', 'history']));
  return displayed + history;
}
