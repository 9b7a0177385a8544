// Cold start and memory of quenlark beside a bare Qt WebEngine window on one static page.
//   node bench/app/bench.mjs <quenlark> <floor> [runs]
// Needs a display (bench/app/run.sh provides one). Prints medians and ratios.

import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SOFTWARE_DRAWING_ENV, SOFTWARE_DRAWING_TEXT } from './lib/softwareDrawing.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
// The e2e tests' puppeteer-core serves here too.
const require = createRequire(path.join(here, '../../tests/e2e/package.json'));
const puppeteer = require('puppeteer-core');

const [quenlark, floor, runsText = '5'] = process.argv.slice(2);
if (!quenlark || !floor) {
  console.error('usage: bench.mjs <quenlark> <floor> [runs]');
  process.exit(2);
}
const runs = Number(runsText);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function freePort() {
  return new Promise((resolve) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The process and everything it started (Chromium's zygote and renderers), from /proc.
function tree(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const all = [];
  const visit = (pid) => {
    all.push(pid);
    for (const child of children.get(pid) ?? []) visit(child);
  };
  visit(root);
  return all;
}

function rssKiB(pid, field = 'VmRSS') {
  try {
    const status = readFileSync(`/proc/${pid}/status`, 'utf8');
    const match = status.match(new RegExp(`${field}:\\s+(\\d+) kB`));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

async function measure(binary, { answersCommands, env: extraEnv = {} }) {
  const home = mkdtempSync(path.join(tmpdir(), 'quenlark-bench-'));
  const port = await freePort();
  const env = {
    PATH: process.env.PATH,
    DISPLAY: process.env.DISPLAY,
    DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS,
    HOME: home,
    LANG: 'C.UTF-8',
    XDG_RUNTIME_DIR: home,
    DATABASE_URL: path.join(home, 'bench.db'),
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    ...extraEnv,
  };
  const started = performance.timeOrigin + performance.now();
  const child = spawn(binary, [], { cwd: home, env, stdio: 'ignore' });

  let peakTree = 0;
  const sampler = setInterval(() => {
    const sum = tree(child.pid).reduce((total, pid) => total + rssKiB(pid), 0);
    peakTree = Math.max(peakTree, sum);
  }, 20);

  // The page is not attached to while it loads: a DevTools session enables its domains in the
  // renderer and is told of every script and request, which slows a page with more scripts
  // more, and would be counted as the page's own cost. The page's own timing entries are read
  // once it has loaded. Until then the debugging endpoint's target list is polled, which asks
  // nothing of the page.
  const listed = async () => {
    try {
      const response = await fetch(`http://127.0.0.1:${port}/json/list`);
      const targets = await response.json();
      return targets.some((t) => t.type === 'page' && t.url !== 'about:blank');
    } catch {
      return false;
    }
  };
  while (!(await listed())) await sleep(50);
  await sleep(2000);
  const browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
  const target = await browser.waitForTarget((t) => t.type() === 'page' && t.url() !== 'about:blank');
  const page = await target.page();
  await page.waitForFunction(
    () => document.readyState === 'complete' && performance.getEntriesByType('navigation')[0].loadEventEnd > 0,
    { polling: 10 },
  );
  const loaded = await page.evaluate(
    () => performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd,
  );
  // The first paint with content: for the floor its text, for the app its first screen.
  const painted = await page.evaluate(() => {
    const entry = performance.getEntriesByName('first-contentful-paint')[0];
    return entry ? performance.timeOrigin + entry.startTime : null;
  });

  let answered = null;
  if (answersCommands) {
    // The page's bridge client marks the moment its first command is answered.
    await page.waitForFunction(
      () => performance.getEntriesByName('quenlark:first-command-answered').length > 0,
      { polling: 10 },
    );
    answered = await page.evaluate(
      () => performance.timeOrigin + performance.getEntriesByName('quenlark:first-command-answered')[0].startTime,
    );
  }

  clearInterval(sampler);
  const mainPeak = rssKiB(child.pid, 'VmHWM');
  await browser.disconnect();
  child.kill('SIGKILL');
  await new Promise((resolve) => child.on('exit', resolve));
  rmSync(home, { recursive: true, force: true });
  return {
    load: loaded - started,
    paint: painted === null ? null : painted - started,
    answer: answered === null ? null : answered - started,
    peakTree: peakTree / 1024,
    mainPeak: mainPeak / 1024,
  };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const results = { quenlark: [], floor: [], floorSoftware: [] };
await measure(floor, { answersCommands: false }); // warm the disk cache once for both
await measure(quenlark, { answersCommands: true });
for (let run = 0; run < runs; run++) {
  results.floor.push(await measure(floor, { answersCommands: false }));
  results.quenlark.push(await measure(quenlark, { answersCommands: true }));
  results.floorSoftware.push(await measure(floor, { answersCommands: false, env: SOFTWARE_DRAWING_ENV }));
}

const summary = (list, key) => median(list.map((r) => r[key]));
const q = {
  load: summary(results.quenlark, 'load'),
  paint: summary(results.quenlark, 'paint'),
  answer: summary(results.quenlark, 'answer'),
  peakTree: summary(results.quenlark, 'peakTree'),
  mainPeak: summary(results.quenlark, 'mainPeak'),
};
const floorSummary = (list) => ({
  load: summary(list, 'load'),
  paint: summary(list, 'paint'),
  peakTree: summary(list, 'peakTree'),
  mainPeak: summary(list, 'mainPeak'),
});
const f = floorSummary(results.floor);
const fs = floorSummary(results.floorSoftware);
const renderNodes = (() => {
  try {
    return readdirSync('/dev/dri').filter((name) => name.startsWith('renderD'));
  } catch {
    return [];
  }
})();
const fmt = (value, unit) => `${value.toFixed(unit === 'ms' ? 0 : 1)} ${unit}`;
const row = (label, mine, theirs, unit) =>
  `${label.padEnd(32)} ${fmt(mine, unit).padStart(10)} ${fmt(theirs, unit).padStart(10)}   ${(mine / theirs).toFixed(2)}`;
console.log(`runs: ${runs} each, medians (start = process spawned); load average ${loadavg().map((v) => v.toFixed(2)).join(' ')}`);
// Without one, quenlark draws in software (shell/src/Rendering.cpp has the whole rule).
console.log(`DRM render nodes: ${renderNodes.length ? renderNodes.join(', ') : 'none'}`);
console.log(`beside a bare web view as Qt sets it up`);
console.log(`                                   quenlark      floor   ratio`);
console.log(`${row('start to main page loaded', q.load, f.load, 'ms')}   target at most 1.2`);
console.log(row('start to first content painted', q.paint, f.paint, 'ms'));
console.log(`${'start to first command answered'.padEnd(32)} ${fmt(q.answer, 'ms').padStart(10)}          -   ${(q.answer / f.load).toFixed(2)} (vs floor load)`);
console.log(row('peak RSS, all processes', q.peakTree, f.peakTree, 'MiB'));
console.log(row('peak RSS, main process (VmHWM)', q.mainPeak, f.mainPeak, 'MiB'));
console.log(`beside the same bare web view drawing in software, no OpenGL (${SOFTWARE_DRAWING_TEXT})`);
console.log(row('start to main page loaded', q.load, fs.load, 'ms'));
console.log(row('start to first content painted', q.paint, fs.paint, 'ms'));
console.log(row('peak RSS, all processes', q.peakTree, fs.peakTree, 'MiB'));
