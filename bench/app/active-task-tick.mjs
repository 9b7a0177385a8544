// The active task bar's one-second redraw in the real app, on the sprint of the list benchmark
// (600 tasks with 3 sub-tasks each, 2,400 rows, 20,000 time entries). Prints the main thread's
// work per second with the bar shown against the same page with no task tracked (from the
// engine's own counters), and how many changes the task list's DOM saw meanwhile (expected: 0).
//   node bench/app/active-task-tick.mjs <quenlark> [seconds]
// Needs a display (bench/app/active-task-tick.sh provides one). Prints figures; it is not a test.

import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../tests/e2e/package.json'));
const puppeteer = require('puppeteer-core');

const [quenlark, secondsText = '30'] = process.argv.slice(2);
if (!quenlark) {
  console.error('usage: active-task-tick.mjs <quenlark> [seconds]');
  process.exit(2);
}
const seconds = Number(secondsText);
const TOP = 600;
const SUBS = 3;
const ENTRIES = 20000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const sqlite = (database, sql) => execFileSync('sqlite3', [database], { input: sql, encoding: 'utf8' });

function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The same sprint as main-list.mjs, as the current one.
function populate(database) {
  sqlite(
    database,
    `
    BEGIN;
    UPDATE sprints SET is_current = 0;
    INSERT INTO sprints (id, is_current) VALUES (2, 1);
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${TOP - 1})
      INSERT INTO tasks (id, sprint_id, text, "order", time_estimate_in_minutes)
      SELECT 1000 + i, 2, 'Task ' || i, i, 60 + i % 120 FROM n;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${TOP * SUBS - 1})
      INSERT INTO tasks (id, sprint_id, parent_task_id, text, "order", time_estimate_in_minutes)
      SELECT 5000 + i, 2, 1000 + i / ${SUBS}, 'Sub-task ' || i, i % ${SUBS}, 30 FROM n;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${ENTRIES - 1})
      INSERT INTO time_entries (task_id, note, created_at, ended_at)
      SELECT CASE WHEN i % 2 = 0 THEN 1000 + i % ${TOP} ELSE 5000 + i % ${TOP * SUBS} END, NULL,
             datetime('2026-01-05 09:00:00', '+' || (i / 8) || ' hours'),
             datetime('2026-01-05 09:00:00', '+' || (i / 8) || ' hours', '+' || (5 + i % 50) || ' minutes')
      FROM n;
    COMMIT;`,
  );
}

async function startApp(home, database) {
  const port = await freePort();
  const env = {
    PATH: process.env.PATH,
    DISPLAY: process.env.DISPLAY,
    DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS,
    HOME: home,
    LANG: 'C.UTF-8',
    XDG_RUNTIME_DIR: home,
    DATABASE_URL: database,
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
  };
  const child = spawn(quenlark, [], { cwd: home, env, stdio: 'ignore' });
  let browser;
  for (;;) {
    try {
      browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null, protocolTimeout: 120000 });
      break;
    } catch {
      await sleep(20);
    }
  }
  const target = await browser.waitForTarget((t) => t.type() === 'page' && t.url().startsWith('quenlark://'));
  const page = await target.page();
  const stop = async () => {
    await browser.disconnect();
    child.kill('SIGKILL');
    await new Promise((resolve) => child.on('exit', resolve));
  };
  return { page, stop };
}

/** Main-thread work (ms) per second over `seconds`, from the engine's counters, and the list's DOM changes. */
async function measure(page) {
  await page.evaluate(() => {
    window.__listChanges = 0;
    const list = document.querySelector('main[aria-label="Tasks"]');
    new MutationObserver((records) => (window.__listChanges += records.length)).observe(list, {
      childList: true,
      subtree: true,
      attributes: true,
      characterData: true,
    });
  });
  const before = await page.metrics();
  await sleep(seconds * 1000);
  const after = await page.metrics();
  const per = (key) => ((after[key] - before[key]) * 1000) / seconds;
  return {
    task: per('TaskDuration'),
    script: per('ScriptDuration'),
    layout: per('LayoutDuration') + per('RecalcStyleDuration'),
    listChanges: await page.evaluate(() => window.__listChanges),
  };
}

/** One app run with the given animation setting: the page idle, then with the bar ticking. */
async function run(showAnimations) {
  const home = mkdtempSync(path.join(tmpdir(), 'quenlark-bench-tick-'));
  const database = path.join(home, 'bench.db');
  // The settings the page reads once at start: the stop button pulses only with animations.
  const data = path.join(home, '.local/share/com.quenlark.desktop');
  mkdirSync(data, { recursive: true });
  writeFileSync(path.join(data, '.settings.dat'), JSON.stringify({ settings: { showAnimations, compactMode: false, accent: 'blue' } }));
  try {
    const app = await startApp(home, database);
    await app.page.waitForSelector('select[aria-label="Sprint"] option', { timeout: 60000 });
    populate(database);
    await app.page.reload({ waitUntil: 'load' });
    await app.page.waitForFunction((n) => document.querySelectorAll('[data-id]').length === n, { polling: 50, timeout: 120000 }, TOP * (1 + SUBS));
    await sleep(2000);
    const idle = await measure(app.page);
    await (await app.page.waitForSelector('::-p-aria(Start tracking Task 0)')).click();
    await app.page.waitForSelector('[data-testid="active-task-bar"]');
    await sleep(2000);
    const tracking = await measure(app.page);
    await app.stop();
    return { idle, tracking };
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

const plain = await run(false);
const animated = await run(true);
const ms = (value) => `${value.toFixed(2)} ms`.padStart(12);
const row = (label, m) => console.log(`${label.padEnd(34)}${ms(m.task)}${ms(m.script)}  ${ms(m.layout)}   ${m.listChanges}`);
console.log(`sprint of ${TOP} tasks with ${SUBS} sub-tasks each (${TOP * (1 + SUBS)} rows) and ${ENTRIES} time entries; ${seconds} s each; main thread per second`);
console.log(`${''.padEnd(34)}${'all work'.padStart(12)}${'script'.padStart(12)}${'style+layout'.padStart(14)}   task list DOM changes`);
row('no task tracked', plain.idle);
row('bar ticking, animations off', plain.tracking);
row('no task tracked (animations on)', animated.idle);
row('bar ticking, animations on', animated.tracking);
console.log(`one tick of the bar (animations off): ${(plain.tracking.task - plain.idle.task).toFixed(2)} ms of main-thread work per second; target under 2 ms, list untouched`);
console.log('with animations on, the rest is the pulsing symbols being painted (CSS animations), not the tick');
