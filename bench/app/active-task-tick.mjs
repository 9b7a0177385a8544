// The active task bar's one-second redraw in the real app, on the sprint of the list benchmark
// (600 tasks with 3 sub-tasks each, 2,400 rows, 20,000 time entries). Prints the main thread's
// work per second with the bar shown against the same page with no task tracked (from the
// engine's own counters), and how many changes the task list's DOM saw meanwhile (expected: 0).
//   node bench/app/active-task-tick.mjs <quenlark> [seconds]
// Needs a display (bench/app/active-task-tick.sh provides one). Prints figures; it is not a test.

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { TOP, SUBS, ENTRIES, sleep, populate, startApp } from './lib/largeSprint.mjs';


const [quenlark, secondsText = '30'] = process.argv.slice(2);
if (!quenlark) {
  console.error('usage: active-task-tick.mjs <quenlark> [seconds]');
  process.exit(2);
}
const seconds = Number(secondsText);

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
    const app = await startApp(quenlark, home, database);
    await app.page.waitForSelector('select[aria-label="Sprint"] option', { timeout: 60000 });
    populate(database);
    await app.page.reload({ waitUntil: 'load' });
    await app.page.waitForSelector('[data-row="1000"]', { timeout: 120000 });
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
console.log('with animations on, the rest is the pulsing symbols stepped a few times a second while the window has the focus');
