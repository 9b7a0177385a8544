// The main window's task list at size: a sprint of 600 top-level tasks with 3 sub-tasks each and
// 20,000 time entries, beside a sprint of 30 tasks. Prints, over several runs (medians):
// - from the app's start, and from asking for the sprint, to the first screen of rows drawn, for
//   both sprints, and the ratios;
// - a move (a sub-task out of its group, from the keyboard: the drop's own path, which renumbers
//   every top-level task after it) to the list redrawn, and the commands it sent;
// - scrolling through the list: the time between frames, 90th percentile;
// - a keystroke in the search: to the field painted, and to the list filtered.
//   node bench/app/main-list.mjs <quenlark> [runs]
// Needs a display (bench/app/main-list.sh provides one). Prints figures; it is not a test.

import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { TOP, SUBS, ENTRIES, ROWS, sleep, sqlite, populate, startApp } from './lib/largeSprint.mjs';

const [quenlark, runsText = '5'] = process.argv.slice(2);
if (!quenlark) {
  console.error('usage: main-list.mjs <quenlark> [runs]');
  process.exit(2);
}
const runs = Number(runsText);
const SMALL = 30;

/** Sprint 3: 30 tasks and a few entries, the size of an ordinary sprint. */
function populateSmall(database) {
  sqlite(
    database,
    `INSERT INTO sprints (id, is_current) VALUES (3, 0);
     WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${SMALL - 1})
       INSERT INTO tasks (id, sprint_id, text, "order", time_estimate_in_minutes)
       SELECT 90000 + i, 3, 'Small ' || i, i, 60 FROM n;`,
  );
}

/** Counts the commands the page sends, by name, through the web channel's transport. */
async function instrument(page) {
  await page.evaluate(() => {
    const transport = window.qt.webChannelTransport;
    const send = transport.send.bind(transport);
    window.__bench = { sent: [] };
    transport.send = (message) => {
      const text = typeof message === 'string' ? message : JSON.stringify(message);
      for (const name of ['update_task_places', 'js_update_task']) {
        if (text.includes(`"${name}"`)) window.__bench.sent.push([name, performance.now()]);
      }
      send(message);
    };
  });
}

/**
 * Starts watching the list, in the page: resolves with the moment (after React's commit, before
 * the next frame is painted) the list first matches the expected state. The predicates live here
 * as functions, not as text: the pages forbid eval.
 */
async function watchList(page, predicate, arg) {
  await page.evaluate(
    (predicate, arg) => {
      const checks = {
        // The first screen: rows down to the bottom of the list's area, or every row of a short list.
        firstScreen: (first) => {
          if (!document.querySelector(`[data-row="${first}"]`)) return false;
          const area = document.querySelector('main[aria-label="Tasks"]').getBoundingClientRect();
          const rows = [...document.querySelectorAll('[data-row]')];
          const total = Number(rows[0]?.getAttribute('aria-setsize') ?? 0);
          return rows.length >= total || rows.some((row) => row.getBoundingClientRect().bottom >= area.bottom);
        },
        // The sub-task lifted out: a top-level row now.
        lifted: (id) => document.querySelector(`[data-row="${id}"]`)?.getAttribute('aria-level') === '1',
        // Fewer top-level tasks listed than before the key.
        filtered: (before) => {
          const first = document.querySelector('[data-row][aria-level="1"]');
          return first !== null && Number(first.getAttribute('aria-setsize')) < before;
        },
      };
      window.__bench.seen = new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          if (!checks[predicate](arg)) return;
          observer.disconnect();
          resolve(performance.now());
        });
        observer.observe(document.body, { childList: true, subtree: true, attributes: true });
      });
    },
    predicate,
    arg,
  );
}

const seen = (page) => page.evaluate(() => window.__bench.seen);

/**
 * From the app's start (process spawned) to the first screen of rows of the sprint made current,
 * read from outside the page every 10 ms: both sprints are timed the same way.
 */
async function measureStart(quenlark, home, database, sprintId, firstId) {
  sqlite(database, `UPDATE sprints SET is_current = (id = ${sprintId});`);
  const started = performance.now();
  let drawn = null;
  const app = await startApp(quenlark, home, database, async (page) => {
    await page.waitForFunction(
      (first) => {
        if (!document.querySelector(`[data-row="${first}"]`)) return false;
        const area = document.querySelector('main[aria-label="Tasks"]').getBoundingClientRect();
        const rows = [...document.querySelectorAll('[data-row]')];
        const total = Number(rows[0]?.getAttribute('aria-setsize') ?? 0);
        return rows.length >= total || rows.some((row) => row.getBoundingClientRect().bottom >= area.bottom);
      },
      { polling: 10, timeout: 120000 },
      firstId,
    );
    drawn = performance.now() - started;
  });
  await app.stop();
  return drawn;
}

async function measureLoad(page, sprintId, firstId) {
  // Back to the empty sprint, then ask for the measured one as the selector does.
  await page.select('select[aria-label="Sprint"]', '1');
  await page.waitForFunction(() => document.querySelectorAll('[data-id]').length === 0, { polling: 20 });
  await sleep(300);
  await watchList(page, 'firstScreen', firstId);
  const started = await page.evaluate((sprintId) => {
    const select = document.querySelector('select[aria-label="Sprint"]');
    const t0 = performance.now();
    select.value = String(sprintId);
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return t0;
  }, sprintId);
  return (await seen(page)) - started;
}

async function measureMove(page) {
  const sub = 5000; // the first sub-task of the first task
  await page.evaluate(() => {
    window.__bench.sent = [];
  });
  await watchList(page, 'lifted', sub);
  await page.evaluate((sub) => {
    document.querySelector(`[data-row="${sub}"]`).focus();
    document.addEventListener('keydown', () => (window.__bench.moveAt = performance.now()), { capture: true, once: true });
  }, sub);
  await page.keyboard.down('Alt');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.up('Alt');
  const drawn = await Promise.race([seen(page), sleep(30000).then(() => null)]);
  if (drawn === null) return null;
  await sleep(1000);
  const { moveAt, sent } = await page.evaluate(() => window.__bench);
  return {
    drawn: drawn - moveAt,
    places: sent.filter(([name]) => name === 'update_task_places').length,
    updates: sent.filter(([name]) => name === 'js_update_task').length,
  };
}

/** Scrolls the list down 120 frames, a little each frame, and answers the frame intervals. */
async function measureScroll(page) {
  return page.evaluate(
    () =>
      new Promise((resolve) => {
        const area = document.querySelector('main[aria-label="Tasks"]');
        area.scrollTop = 0;
        const gaps = [];
        let last = null;
        const give = setTimeout(() => resolve(gaps), 20000); // a window that stops painting
        const frame = (now) => {
          if (last !== null) gaps.push(now - last);
          last = now;
          if (gaps.length >= 120) {
            clearTimeout(give);
            return resolve(gaps);
          }
          area.scrollTop += 120;
          requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
      }),
  );
}

/** One key into the search field: to the field painted, and to the list filtered. */
async function measureKeystroke(page, key) {
  const before = await page.$eval('[data-row][aria-level="1"]', (row) => Number(row.getAttribute('aria-setsize')));
  await watchList(page, 'filtered', before);
  await page.evaluate(() => {
    const field = document.querySelector('input[aria-label="Search tasks"]');
    document.addEventListener('keydown', () => (window.__bench.keyAt = performance.now()), { capture: true, once: true });
    field.addEventListener(
      'input',
      () => requestAnimationFrame(() => setTimeout(() => (window.__bench.fieldPainted = performance.now()), 0)),
      { once: true },
    );
  });
  await page.keyboard.press(key);
  const filtered = await seen(page);
  await page.waitForFunction(() => window.__bench.fieldPainted, { polling: 20 });
  const { keyAt, fieldPainted } = await page.evaluate(() => window.__bench);
  return { field: fieldPainted - keyAt, list: filtered - keyAt };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

const largeLoads = [];
const smallLoads = [];
const moves = [];
const scrolls = [];
const keys = [];
const smallStarts = [];
const largeStarts = [];
const loadAtStart = loadavg();
for (let run = 0; run < runs; run++) {
  const home = mkdtempSync(path.join(tmpdir(), 'quenlark-bench-list-'));
  const database = path.join(home, 'bench.db');
  try {
    // The first start creates the schema; the sprints are written beside the running app.
    const app = await startApp(quenlark, home, database, (page) => page.waitForSelector('select[aria-label="Sprint"] option', { timeout: 60000 }));
    populate(database);
    populateSmall(database);
    await app.page.reload({ waitUntil: 'load' });
    await app.page.waitForSelector('[data-row="1000"]', { timeout: 120000 });
    await instrument(app.page);
    smallLoads.push(await measureLoad(app.page, 3, 90000));
    largeLoads.push(await measureLoad(app.page, 2, 1000));
    console.error(`run ${run + 1}: first screen ${smallLoads.at(-1).toFixed(0)} ms (${SMALL} tasks), ${largeLoads.at(-1).toFixed(0)} ms (${ROWS} rows)`);
    await sleep(500);
    const move = await measureMove(app.page);
    if (move) moves.push(move);
    else console.error(`run ${run + 1}: the move was not seen within 30 s`);
    await sleep(500);
    scrolls.push(...(await measureScroll(app.page)));
    await (await app.page.waitForSelector('button[aria-label="Search"]')).click();
    await app.page.waitForSelector('input[aria-label="Search tasks"]');
    keys.push(await measureKeystroke(app.page, '9')); // 600 tasks listed -> 159
    keys.push(await measureKeystroke(app.page, '9')); // -> 15
    await app.stop();
    smallStarts.push(await measureStart(quenlark, home, database, 3, 90000));
    largeStarts.push(await measureStart(quenlark, home, database, 2, 1000));
    console.error(`run ${run + 1}: app start -> first screen ${smallStarts.at(-1).toFixed(0)} ms (${SMALL} tasks), ${largeStarts.at(-1).toFixed(0)} ms (${ROWS} rows)`);
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

const ms = (value) => (value === undefined ? 'not measured' : `${value.toFixed(0)} ms`.padStart(8));
const list = (values) => values.map((v) => v.toFixed(0)).join(', ');
console.log(`sprint of ${TOP} tasks with ${SUBS} sub-tasks each (${ROWS} rows) and ${ENTRIES} time entries, beside ${SMALL} tasks; ${runs} runs, medians`);
console.log(`load average ${loadAtStart.map((v) => v.toFixed(2)).join(' ')} at start, ${loadavg().map((v) => v.toFixed(2)).join(' ')} at end`);
const smallStart = median(smallStarts);
const largeStart = median(largeStarts);
console.log(`app start -> first screen, ${SMALL} tasks             ${ms(smallStart)}   (runs: ${list(smallStarts)})`);
console.log(`app start -> first screen, ${ROWS} rows            ${ms(largeStart)}   ratio ${(largeStart / smallStart).toFixed(2)}, target at most 1.3   (runs: ${list(largeStarts)})`);
const small = median(smallLoads);
const large = median(largeLoads);
console.log(`sprint asked for -> first screen, ${SMALL} tasks        ${ms(small)}   (runs: ${list(smallLoads)})`);
console.log(`sprint asked for -> first screen, ${ROWS} rows       ${ms(large)}   ratio ${(large / small).toFixed(2)}, target at most 1.3   (runs: ${list(largeLoads)})`);
console.log(`move (${TOP - 1} tasks renumbered) -> list redrawn     ${ms(median(moves.map((m) => m.drawn)))}   target 50 ms   (runs: ${list(moves.map((m) => m.drawn))})`);
console.log(`commands per move: update_task_places ${moves.map((m) => m.places).join('/')}, js_update_task ${moves.map((m) => m.updates).join('/')}   target one call, one transaction`);
console.log(`scrolling, time between frames, 90th percentile ${ms(percentile(scrolls, 0.9))}   target 20 ms   (median ${median(scrolls).toFixed(1)} ms, ${scrolls.length} frames)`);
console.log(`search keystroke -> field painted               ${ms(median(keys.map((k) => k.field)))}   target 50 ms`);
console.log(`search keystroke -> list filtered               ${ms(median(keys.map((k) => k.list)))}   (deferred; runs: ${list(keys.map((k) => k.list))})`);
