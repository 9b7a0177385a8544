// What a running timer costs the machine: CPU time of the whole process tree (the app and every
// child, QtWebEngineProcess included, from /proc/<pid>/stat utime + stime) per second of wall
// time, while a task is tracked with the default settings, in a 30-task sprint and in a sprint of
// 2,400 rows; beside the floor, a bare Qt web view whose page rewrites one line every second.
//   node bench/app/tracking-cpu.mjs <quenlark> <quenlark_bench_floor> [seconds]
// Needs a display (bench/app/tracking-cpu.sh provides one). Prints figures; it is not a test.

import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import path from 'node:path';
import { ROWS, populate, sleep, startApp } from './lib/largeSprint.mjs';
import { SOFTWARE_DRAWING_ENV } from './lib/softwareDrawing.mjs';

const [quenlark, floor, secondsText = '30'] = process.argv.slice(2);
if (!quenlark || !floor) {
  console.error('usage: tracking-cpu.mjs <quenlark> <quenlark_bench_floor> [seconds]');
  process.exit(2);
}
const seconds = Number(secondsText);
const TICKS_PER_SECOND = 100; // USER_HZ on Linux

/** utime + stime, in clock ticks, of a process and all its descendants. */
function treeTicks(root) {
  const parent = new Map();
  const ticks = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue; // ended meanwhile
    }
    // The name in parentheses may hold spaces: fields are counted after its closing parenthesis.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent.set(Number(name), Number(fields[1]));
    ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parent.get(p) ?? 0) {
      if (p === root) {
        total += t;
        break;
      }
    }
  }
  return total;
}

/** Milliseconds of CPU per second of wall time over the measuring window. */
async function cpuPerSecond(pid) {
  const t0 = treeTicks(pid);
  const w0 = performance.now();
  await sleep(seconds * 1000);
  const t1 = treeTicks(pid);
  const wall = (performance.now() - w0) / 1000;
  return ((t1 - t0) * (1000 / TICKS_PER_SECOND)) / wall;
}

async function measureFloor(extraEnv = {}) {
  const home = mkdtempSync(path.join(tmpdir(), 'quenlark-bench-floor-'));
  const child = spawn(floor, ['tick'], {
    cwd: home,
    stdio: 'ignore',
    env: { ...process.env, HOME: home, XDG_RUNTIME_DIR: home, QTWEBENGINE_DISABLE_SANDBOX: '1', ...extraEnv },
  });
  try {
    await sleep(8000); // started and settled
    return await cpuPerSecond(child.pid);
  } finally {
    child.kill('SIGKILL');
    await new Promise((resolve) => child.on('exit', resolve));
    rmSync(home, { recursive: true, force: true });
  }
}

/** The app on a sprint of `top` tasks with `subs` sub-tasks each, the first task tracked. */
async function measureApp(top, subs, entries) {
  const home = mkdtempSync(path.join(tmpdir(), 'quenlark-bench-cpu-'));
  const database = path.join(home, 'bench.db');
  try {
    const app = await startApp(quenlark, home, database, (page) =>
      page.waitForSelector('select[aria-label="Sprint"] option', { timeout: 60000 }),
    );
    populate(database, top, subs, entries);
    await app.page.reload({ waitUntil: 'load' });
    await app.page.waitForSelector('[data-id="1000"]', { timeout: 120000 });
    await (await app.page.waitForSelector('::-p-aria(Start tracking Task 0)')).click();
    await app.page.waitForSelector('[data-testid="active-task-bar"]');
    // The pointer leaves the toggle, as a user's does: under the pointer the symbol spins.
    await app.page.mouse.move(2, 2);
    const focused = await app.page.evaluate(() => document.hasFocus());
    // Nothing of the benchmark stays attached while it measures.
    await app.browser.disconnect();
    await sleep(3000);
    const cpu = await cpuPerSecond(app.pid);
    await app.stop();
    return { cpu, focused };
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
}

const load = () => loadavg().map((v) => v.toFixed(2)).join(' ');
console.log(`load average at start: ${load()}`);
const bare = await measureFloor();
const bareSoftware = await measureFloor(SOFTWARE_DRAWING_ENV);
const small = await measureApp(30, 0, 200);
const large = await measureApp(600, 3, 20000);
const line = (label, value, extra = '') => console.log(`${label.padEnd(52)}${`${value.toFixed(1)} ms/s`.padStart(12)}${extra}`);
console.log(`CPU of the whole process tree per second of wall time, ${seconds} s each, default settings (animations on)`);
line('bare web view, one line rewritten every second', bare);
line(`tracking, 30-task sprint (window focused: ${small.focused})`, small.cpu, `   ratio ${(small.cpu / bare).toFixed(2)}   target at most 1.5`);
line(`tracking, ${ROWS}-row sprint (window focused: ${large.focused})`, large.cpu, `   ratio ${(large.cpu / bare).toFixed(2)}   target at most 1.5`);
line('bare web view drawing in software, no OpenGL', bareSoftware);
line(`  tracking, 30-task sprint beside it`, small.cpu, `   ratio ${(small.cpu / bareSoftware).toFixed(2)}`);
line(`  tracking, ${ROWS}-row sprint beside it`, large.cpu, `   ratio ${(large.cpu / bareSoftware).toFixed(2)}`);
console.log(`load average at end: ${load()}`);
