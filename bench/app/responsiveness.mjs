// Does the window stay responsive while the database works? A real click on the main page sends
// a command (`get_sprint`) and the window's own call (`platform`, answered without the
// database); the time from the click to each answer is measured while idle, during a 2,000-row
// clipboard import and while the report window shows a year over 200,000 entries (typed into
// its days, as a user would). The same year at 20,000 entries, in a second application and under
// the same clicks, gives the ratio of the times until the cards are shown.
//   QUENLARK_BIN=<quenlark> node bench/app/responsiveness.mjs
// Needs a display and xdotool/xclip (bench/app/responsiveness.sh provides them). Prints figures.

import { loadavg } from 'node:os';

import { App } from '../../tests/e2e/lib/app.mjs';
import { focus, key, setClipboard, sh, waitForWindow } from '../../tests/e2e/lib/desktop.mjs';
import { invoke } from '../../tests/e2e/lib/probe.mjs';

const TASKS = 2000;
const ENTRIES = 200000;
const IMPORT_ROWS = 2000;
const CLICK_EVERY_MS = 25;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const now = () => performance.timeOrigin + performance.now();

// Polls the page with short calls: what is awaited may take longer than one DevTools call may.
async function pollPage(page, fn, ...args) {
  for (;;) {
    const value = await page.evaluate(fn, ...args);
    if (value) return value;
    await sleep(20);
  }
}

/** Types a date into one of the report's day fields; `before` runs before its last key. */
async function typeDay(page, id, text, before = () => {}) {
  const field = await page.waitForSelector(`input#${id}`);
  await field.click();
  await field.evaluate((input) => input.select());
  await page.keyboard.type(text.slice(0, -1));
  const result = before();
  await page.keyboard.type(text.slice(-1));
  await page.keyboard.press('Enter');
  return result;
}

async function seedYear(app, sprintId, entries) {
  // A year of entries from 2025-01-01, spread evenly over the sprint's tasks.
  const every = Math.floor((365 * 86400) / entries);
  await sh('sqlite3', [
    app.database,
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${TASKS})
       INSERT INTO tasks (sprint_id, text, "order") SELECT ${sprintId}, 'Task ' || i, i FROM n;
     WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${entries - 1})
       INSERT INTO time_entries (task_id, created_at, ended_at)
       SELECT (SELECT min(id) FROM tasks) + (i % ${TASKS}),
              datetime('2025-01-01', '+' || (i * ${every}) || ' seconds'),
              datetime('2025-01-01', '+' || (i * ${every} + 120) || ' seconds') FROM n;`,
  ]);
}

/**
 * Opens the report window from the menu and asks it for 2025. Answers when the cards are shown
 * (`shown`, ms from the last key of the range) and the size of the core's answer.
 */
async function yearInReportWindow(app, main, sprintId) {
  await focus(main.id);
  await key('ctrl+g');
  const report = await app.page('quenlark://app/report');
  // The seeded sprint (an import since may have made a newer one the latest).
  await report.waitForSelector(`#report-sprint option[value="${sprintId}"]`);
  await report.select('#report-sprint', String(sprintId));
  // To first: a From day after the To day asks for nothing.
  await typeDay(report, 'report-to', '31/12/2025');
  let start = 0;
  await typeDay(report, 'report-from', '01/01/2025', () => (start = now()));
  // The first cards and the grand total on screen, then every card drawn.
  const first = pollPage(report, () => document.querySelector('article') && document.querySelector('[data-testid="grand-total"]') && performance.timeOrigin + performance.now()).then(
    (at) => at - start,
  );
  const shown = pollPage(report, (cards) => document.querySelectorAll('article').length === cards && performance.timeOrigin + performance.now(), TASKS).then(
    (at) => at - start,
  );
  const answerBytes = shown.then(() =>
    invoke(report, 'get_report_cards', { sprintId, fromDay: '2025-01-01', toDay: '2025-12-31' }).then((r) => JSON.stringify(r.value).length),
  );
  return { first, shown, answerBytes, report };
}

/** A button of the benchmark's own over the main page: its click sends both calls through the page's bridge and keeps the moments. */
async function addClickButton(app, sprintId) {
  await app.main.evaluate((sprintId) => {
    window.__clicks = [];
    const button = document.createElement('button');
    button.textContent = 'bench';
    button.style.cssText = 'position:fixed;left:0;top:200px;width:60px;height:40px;z-index:2147483647';
    button.addEventListener('click', () => {
      const probe = window.__probe;
      const clicked = performance.timeOrigin + performance.now();
      const platform = probe.nextId++;
      probe.send({ type: 6, object: 'bridge', method: probe.methods.platform, args: [platform] });
      const command = probe.nextId++;
      probe.send({ type: 6, object: 'bridge', method: probe.methods.invoke, args: [command, 'get_sprint', JSON.stringify({ sprintId })] });
      window.__clicks.push({ clicked, platform, command });
    });
    document.body.appendChild(button);
  }, sprintId);
}

/** Clicks the button every CLICK_EVERY_MS until `done` settles; answers click → answer times. */
async function clickWhile(app, done) {
  let finished = false;
  done.then(() => (finished = true), () => (finished = true));
  const sent = [];
  const first = await app.main.evaluate(() => window.__clicks.length);
  do {
    sent.push(now());
    await app.main.mouse.click(30, 220);
    await sleep(CLICK_EVERY_MS);
  } while (!finished);
  await done;
  // Every answer in before reading them.
  const clicks = await pollPage(
    app.main,
    (first, count) => {
      const probe = window.__probe;
      const clicks = window.__clicks.slice(first);
      if (clicks.length < count) return false;
      if (!clicks.every((c) => probe.answeredAt[c.platform] && probe.answeredAt[c.command])) return false;
      return clicks.map((c) => ({ clicked: c.clicked, platform: probe.answeredAt[c.platform], command: probe.answeredAt[c.command] }));
    },
    first,
    sent.length,
  );
  return clicks.map((c, i) => ({ command: c.command - sent[i], platform: c.platform - sent[i], input: c.clicked - sent[i] }));
}

const results = [];
let yearFirst = NaN;
const app = await App.start();
try {
  const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
  await seedYear(app, sprint.id, ENTRIES);

  await addClickButton(app, sprint.id);
  const main = await waitForWindow(app.pid, 'Quenlark');

  const record = (name, clicks, took) => results.push({ name, clicks, took });

  console.error('seeded; measuring idle');
  record('idle', await clickWhile(app, sleep(2000)), null);

  console.error('measuring the import');
  // The import through the menu, as a user does it.
  const rows = Array.from({ length: IMPORT_ROWS }, (_, i) => `0.5\tImported task ${i + 1}`).join('\n');
  await setClipboard(rows);
  await focus(main.id);
  await key('alt+f', 'c');
  const confirm = await waitForWindow(app.pid, 'Confirm Import');
  await focus(confirm.id);
  const before = await app.main.evaluate(() => window.__probe.events.length);
  const importStart = now();
  await key('Return');
  const imported = pollPage(app.main, (before) => window.__probe.events.slice(before).some((e) => e.name === 'sprint:load'), before).then(
    () => now() - importStart,
  );
  record(`during a ${IMPORT_ROWS}-row import`, await clickWhile(app, imported), await imported);

  console.error('measuring the report window');
  // The year's report as a user asks for it: the report window, its days typed in. The clicks
  // go to the main window meanwhile; both windows share the application's thread.
  const year = await yearInReportWindow(app, main, sprint.id);
  record(`during a year's report in its window (${ENTRIES} entries)`, await clickWhile(app, year.shown), await year.shown);
  const yearAnswer = await year.answerBytes;
  yearFirst = await year.first;

  const stats = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    return { median: sorted[Math.floor(sorted.length / 2)], max: sorted.at(-1) };
  };
  const ms = (v) => `${v.toFixed(1)} ms`.padStart(10);
  console.log('Click on the main page to answer, in ms (median / max); the window\'s own call is answered');
  console.log('without the database, the command by the database thread.');
  console.log(`${'phase'.padEnd(44)} ${'clicks'.padStart(6)} ${'took'.padStart(10)}   ${'click→platform'.padStart(21)}   ${'click→get_sprint'.padStart(21)}`);
  for (const { name, clicks, took } of results) {
    const platform = stats(clicks.map((c) => c.platform));
    const command = stats(clicks.map((c) => c.command));
    console.log(
      `${name.padEnd(44)} ${String(clicks.length).padStart(6)} ${took === null ? '         -' : ms(took)}   ${ms(platform.median)} /${ms(platform.max)}   ${ms(command.median)} /${ms(command.max)}`,
    );
  }
  const [load1, load5, load15] = loadavg();
  console.log(`load average ${load1.toFixed(2)} ${load5.toFixed(2)} ${load15.toFixed(2)}; the core's answer for the year: ${(yearAnswer / 1024).toFixed(1)} KB`);
} finally {
  await app.stop();
}

// The same year at a tenth of the entries, in an application of its own: the window should show
// a year of 200,000 entries in about the time it shows 20,000.
{
  const small = await App.start();
  try {
    const sprint = (await invoke(small.main, 'js_get_latest_sprint')).value;
    await seedYear(small, sprint.id, ENTRIES / 10);
    await addClickButton(small, sprint.id);
    const main = await waitForWindow(small.pid, 'Quenlark');
    // Under the same clicks as the large year, so the two times compare like with like.
    const smallYear = await yearInReportWindow(small, main, sprint.id);
    const smallClicks = await clickWhile(small, smallYear.shown);
    const smallFirst = await smallYear.first;
    const smallShown = await smallYear.shown;
    await smallYear.answerBytes;
    const longest = (clicks) => Math.max(...clicks.map((c) => c.platform));
    const large = results.find((r) => r.name.startsWith("during a year's report"));
    console.log(
      `longest wait of the window's own call during the year's report (target: under 50 ms): ${longest(smallClicks).toFixed(1)} ms at ${(ENTRIES / 10).toLocaleString('en')} entries, ${longest(large.clicks).toFixed(1)} ms at ${ENTRIES.toLocaleString('en')}`,
    );
    const largeShown = results.find((r) => r.name.startsWith("during a year's report")).took;
    const row = (name, small, large) =>
      console.log(`${name.padEnd(44)} ${`${small.toFixed(0)} ms`.padStart(10)} ${`${large.toFixed(0)} ms`.padStart(10)} ${`${(large / small).toFixed(2)}x`.padStart(8)}`);
    console.log(`A year's report in its window, from the last key of its days (target: at most 1.5x; cards within 1 s)`);
    console.log(`${''.padEnd(44)} ${(ENTRIES / 10).toLocaleString('en').padStart(10)} ${ENTRIES.toLocaleString('en').padStart(10)} ${'ratio'.padStart(8)}`);
    row('first cards and the grand total shown', smallFirst, yearFirst);
    row(`all ${TASKS.toLocaleString('en')} cards drawn`, smallShown, largeShown);
  } finally {
    await small.stop();
  }
}
