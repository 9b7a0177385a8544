// The main window's task list at size: a sprint of 600 top-level tasks with 3 sub-tasks each and
// 20,000 time entries. Prints, over several runs, the time from asking for the sprint to the list
// drawn, and from a move (a sub-task out of its group, from the keyboard: the drop's own path) to
// the list redrawn with its writes sent.
//   node bench/app/main-list.mjs <quenlark> [runs]
// Needs a display (bench/app/main-list.sh provides one). Prints figures; it is not a test.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { TOP, SUBS, ENTRIES, ROWS, sleep, populate, startApp } from './lib/largeSprint.mjs';


const [quenlark, runsText = '5'] = process.argv.slice(2);
if (!quenlark) {
  console.error('usage: main-list.mjs <quenlark> [runs]');
  process.exit(2);
}
const runs = Number(runsText);


/**
 * Watches, inside the page, the commands it sends (through the web channel's transport) and the
 * moment the list holds `rows` rows in a new arrangement, one frame after React committed it.
 */
async function instrument(page) {
  await page.evaluate(() => {
    const transport = window.qt.webChannelTransport;
    const send = transport.send.bind(transport);
    window.__bench = { sent: [] };
    transport.send = (message) => {
      const text = typeof message === 'string' ? message : JSON.stringify(message);
      if (text.includes('js_update_task')) window.__bench.sent.push(performance.now());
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
        rows: (n) => document.querySelectorAll('[data-id]').length === n,
        // Dropped: no drag layer left, and the sub-task right after its former parent.
        lifted: (id) => {
          if (document.querySelector('.nestable-drag-layer, .is-dragging')) return false;
          const tops = document.querySelectorAll('.nestable > .nestable-list > .nestable-item > .nestable-item-name [data-id]');
          return tops[1]?.getAttribute('data-id') === String(id);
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

async function measureLoad(page) {
  // Back to the empty sprint, then ask for the large one as the selector does.
  await page.select('select[aria-label="Sprint"]', '1');
  await page.waitForFunction(() => document.querySelectorAll('[data-id]').length === 0, { polling: 20 });
  await sleep(300);
  await watchList(page, 'rows', ROWS);
  const started = await page.evaluate(() => {
    const select = document.querySelector('select[aria-label="Sprint"]');
    const t0 = performance.now();
    select.value = '2';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    return t0;
  });
  return (await seen(page)) - started;
}

async function measureDrop(page) {
  // The first sub-task of the first task, pulled left out of its group.
  const firstTop = await page.$eval('[data-id]', (row) => Number(row.getAttribute('data-id')));
  const sub = await page.$eval(`[data-id="${firstTop}"]`, (row) => {
    const item = row.closest('.nestable-item');
    return Number(item.querySelector(':scope > .nestable-list [data-id]').getAttribute('data-id'));
  });
  await page.evaluate(() => {
    window.__bench.sent = [];
    window.__bench.dropAt = null;
  });
  await watchList(page, 'lifted', sub);
  // The move out of the group from the keyboard: the same renumbering and writes as a drop,
  // without the pointer's own event delivery in the figure.
  await page.evaluate((sub) => {
    document.querySelector(`[data-id="${sub}"] > button`).focus();
    document.addEventListener('keydown', () => (window.__bench.dropAt = performance.now()), { capture: true, once: true });
  }, sub);
  await page.keyboard.down('Alt');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.up('Alt');
  const drawn = await Promise.race([seen(page), sleep(30000).then(() => null)]);
  if (drawn === null) {
    console.error('after the move:', await page.evaluate((sub) => ({
      url: location.href,
      rows: document.querySelectorAll('[data-id]').length,
      tops: [...document.querySelectorAll('.nestable > .nestable-list > .nestable-item > .nestable-item-name [data-id]')].slice(0, 3).map((r) => r.getAttribute('data-id')),
      sub,
      focused: document.activeElement?.outerHTML.slice(0, 80),
      sent: window.__bench?.sent?.length,
    }), sub));
    return null;
  }
  await page.waitForFunction((n) => window.__bench.sent.length >= n, { polling: 20, timeout: 60000 }, TOP + 1);
  const { dropAt, sent } = await page.evaluate(() => window.__bench);
  const topWritesSent = sent[TOP]; // the 601st write: the last top-level one
  return { drawn: drawn - dropAt, writes: topWritesSent - dropAt, total: Math.max(drawn, topWritesSent) - dropAt, all: sent.at(-1) - dropAt };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const loads = [];
const drops = [];
for (let run = 0; run < runs; run++) {
  const home = mkdtempSync(path.join(tmpdir(), 'quenlark-bench-list-'));
  const database = path.join(home, 'bench.db');
  try {
    // The first start creates the schema; the sprint is written beside the running app.
    const app = await startApp(quenlark, home, database, (page) => page.waitForSelector('select[aria-label="Sprint"] option', { timeout: 60000 }));
    console.error(`run ${run + 1}: app started`);
    populate(database);
    console.error(`run ${run + 1}: sprint written`);
    await app.page.reload({ waitUntil: 'load' });
    await app.page.waitForFunction((n) => document.querySelectorAll('[data-id]').length === n, { polling: 50, timeout: 120000 }, ROWS);
    console.error(`run ${run + 1}: ${ROWS} rows drawn`);
    await instrument(app.page);
    let session = null;
    if (process.env.PROFILE) {
      session = await app.page.createCDPSession();
      await session.send('Profiler.enable');
      await session.send('Profiler.start');
    }
    if (process.env.TRACE) await app.page.tracing.start({ path: process.env.TRACE });
    loads.push(await measureLoad(app.page));
    if (process.env.TRACE) await app.page.tracing.stop();
    if (session) {
      const { profile } = await session.send('Profiler.stop');
      const self = new Map();
      const dt = profile.timeDeltas;
      const byId = new Map(profile.nodes.map((n) => [n.id, n]));
      profile.samples.forEach((id, i) => {
        const n = byId.get(id);
        const key = `${n.callFrame.functionName || '(anon)'} ${n.callFrame.url.split('/').pop()}:${n.callFrame.lineNumber}:${n.callFrame.columnNumber}`;
        self.set(key, (self.get(key) ?? 0) + (dt[i] ?? 0) / 1000);
      });
      console.error([...self].sort((a, b) => b[1] - a[1]).slice(0, 25).map(([k, v]) => `${v.toFixed(0)} ms ${k}`).join('\n'));
    }
    console.error(`run ${run + 1}: load ${loads.at(-1).toFixed(0)} ms`);
    await sleep(500);
    const drop = await measureDrop(app.page);
    if (drop) drops.push(drop);
    else console.error(`run ${run + 1}: the move was not seen within 30 s`);
    await app.stop();
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

const ms = (value) => (value === undefined ? 'not measured' : `${value.toFixed(0)} ms`.padStart(8));
console.log(`sprint of ${TOP} tasks with ${SUBS} sub-tasks each (${ROWS} rows) and ${ENTRIES} time entries; ${runs} runs, medians`);
console.log(`sprint asked for -> list drawn                 ${ms(median(loads))}   target 300 ms   (runs: ${loads.map((v) => v.toFixed(0)).join(', ')})`);
console.log(`move -> list redrawn                           ${ms(median(drops.map((d) => d.drawn)))}`);
console.log(`move -> top-level writes sent (${TOP + 1})            ${ms(median(drops.map((d) => d.writes)))}`);
console.log(`move -> list redrawn and its writes sent       ${ms(median(drops.map((d) => d.total)))}   target 50 ms   (runs: ${drops.map((d) => d.total.toFixed(0)).join(', ')})`);
console.log(`move -> every write sent, sub-tasks included   ${ms(median(drops.map((d) => d.all)))}`);
