// The large sprint both window benchmarks measure (600 top-level tasks with 3 sub-tasks each,
// 2,400 rows, 20,000 time entries), and a start of the real app with its DevTools endpoint.
import { execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../../../tests/e2e/package.json'));
const puppeteer = require('puppeteer-core');

export const TOP = 600;
export const SUBS = 3;
export const ENTRIES = 20000;
export const ROWS = TOP * (1 + SUBS);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const sqlite = (database, sql) => execFileSync('sqlite3', [database], { input: sql, encoding: 'utf8' });

export function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/**
 * Sprint 2, the large one, made current; sprint 1 stays empty, so loading sprint 2 draws the list
 * anew. Smaller sprints of the same shape for comparison: `populate(db, 30, 0, 200)`.
 */
export function populate(database, top = TOP, subs = SUBS, entries = ENTRIES) {
  const subTasks = subs > 0
    ? `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${top * subs - 1})
      INSERT INTO tasks (id, sprint_id, parent_task_id, text, "order", time_estimate_in_minutes)
      SELECT 5000 + i, 2, 1000 + i / ${subs}, 'Sub-task ' || i, i % ${subs}, 30 FROM n;`
    : '';
  sqlite(
    database,
    `
    BEGIN;
    UPDATE sprints SET is_current = 0;
    INSERT INTO sprints (id, is_current) VALUES (2, 1);
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${top - 1})
      INSERT INTO tasks (id, sprint_id, text, "order", time_estimate_in_minutes)
      SELECT 1000 + i, 2, 'Task ' || i, i, 60 + i % 120 FROM n;
    ${subTasks}
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${entries - 1})
      INSERT INTO time_entries (task_id, note, created_at, ended_at)
      SELECT CASE WHEN i % 2 = 0 OR ${subs} = 0 THEN 1000 + i % ${top} ELSE 5000 + i % ${Math.max(top * subs, 1)} END, NULL,
             datetime('2026-01-05 09:00:00', '+' || (i / 8) || ' hours'),
             datetime('2026-01-05 09:00:00', '+' || (i / 8) || ' hours', '+' || (5 + i % 50) || ' minutes')
      FROM n;
    COMMIT;`,
  );
}

/** Starts the app on its own home and database; `ready` waits for something on its page. */
export async function startApp(quenlark, home, database, ready = async () => {}) {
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
  await ready(page);
  const stop = async () => {
    if (browser.connected) await browser.disconnect();
    child.kill('SIGKILL');
    await new Promise((resolve) => child.on('exit', resolve));
  };
  return { page, stop, pid: child.pid, browser };
}
