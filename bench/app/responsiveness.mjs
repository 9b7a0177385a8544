// Does the window stay responsive while the database works? A real click on the main page sends
// a command (`get_sprint`) and the window's own call (`platform`, answered without the
// database); the time from the click to each answer is measured while idle, during a 2,000-row
// clipboard import and during a year's report over 200,000 entries.
//   QUENLARK_BIN=<quenlark> node bench/app/responsiveness.mjs
// Needs a display and xdotool/xclip (bench/app/responsiveness.sh provides them). Prints figures.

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

const app = await App.start();
try {
  const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
  // A year of entries, one every 157 s from 2025-01-01, spread over the sprint's tasks.
  await sh('sqlite3', [
    app.database,
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${TASKS})
       INSERT INTO tasks (sprint_id, text, "order") SELECT ${sprint.id}, 'Task ' || i, i FROM n;
     WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${ENTRIES - 1})
       INSERT INTO time_entries (task_id, created_at, ended_at)
       SELECT (SELECT min(id) FROM tasks) + (i % ${TASKS}),
              datetime('2025-01-01', '+' || (i * 157) || ' seconds'),
              datetime('2025-01-01', '+' || (i * 157 + 120) || ' seconds') FROM n;`,
  ]);

  // A button of the benchmark's own over the page: its click sends both calls through the
  // page's bridge and keeps the moments.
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
  }, sprint.id);
  const main = await waitForWindow(app.pid, 'Quenlark');

  // Clicks every CLICK_EVERY_MS until `done` settles; answers click → answer times.
  async function clickWhile(done) {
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
  const record = (name, clicks, took) => results.push({ name, clicks, took });

  console.error('seeded; measuring idle');
  record('idle', await clickWhile(sleep(2000)), null);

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
  record(`during a ${IMPORT_ROWS}-row import`, await clickWhile(imported), await imported);

  console.error('measuring the report');
  // The year's report, sent by the page, then the clicks while it runs.
  const reportStart = now();
  const reportId = await app.main.evaluate((sprintId) => {
    const probe = window.__probe;
    const id = probe.nextId++;
    probe.send({
      type: 6,
      object: 'bridge',
      method: probe.methods.invoke,
      args: [id, 'get_report', JSON.stringify({ sprintId, startedAt: '2025-01-01 00:00:00', endedAt: '2025-12-31 23:59:59' })],
    });
    return id;
  }, sprint.id);
  const report = pollPage(
    app.main,
    (id) => {
      const reply = window.__probe.replies[id];
      if (!reply) return null;
      return { ok: reply.ok, entries: reply.ok ? JSON.parse(reply.body)[0].length : reply.body, at: window.__probe.answeredAt[id] };
    },
    reportId,
  );
  const reportTook = report.then((r) => r.at - reportStart);
  record(`during a year's report (${ENTRIES} entries)`, await clickWhile(reportTook), await reportTook);
  const reportResult = await report;
  if (!reportResult.ok || reportResult.entries !== ENTRIES) console.log(`note: the report answered ${JSON.stringify(reportResult.entries)}`);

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
} finally {
  await app.stop();
}
