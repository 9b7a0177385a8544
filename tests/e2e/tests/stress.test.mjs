// The window and the terminal writing one database together for a minute (QUENLARK_STRESS_SECONDS):
// quenlark-cli loops (up to three, one per spare processor) start, stop with a note, note and mark done, while the real window's
// rows are clicked to start and stop and its bridge sends the bar's stop with a note and
// renames naming the name they expect. Afterwards no two entries overlap, every stop note
// answered as stored is in exactly one entry of the task it named, at most one timer runs, and
// every task answered as done is still done.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { availableParallelism } from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';

import { App, binary } from '../lib/app.mjs';
import { createTask, installProbe, invoke } from '../lib/probe.mjs';

const cliBinary = process.env.QUENLARK_CLI ?? path.join(path.dirname(binary), '../cli/quenlark-cli');
const seconds = Number(process.env.QUENLARK_STRESS_SECONDS ?? 60);
const run = promisify(execFile);

// One terminal loop per processor beyond the one the app needs, up to three: on a 2-core machine
// three loops kept both processors busy and the page's own thread went unanswered for half a
// minute, which stresses the test driver rather than the database.
const TERMINALS = Math.max(1, Math.min(3, availableParallelism() - 1));
// A moment between a loop's commands, as a script in a terminal leaves one.
const TERMINAL_PAUSE_MS = 10;

// Tasks 1-4 are clicked by their names in the window; 5 and 6 are renamed by it.
const CLICKED = 4;
const TASKS = 6;

describe('the window and the terminal together', () => {
  test(`${seconds} s of writes from both keep one timer, every note and every done`, { timeout: (seconds + 120) * 1000 }, async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    await installProbe(app.main);
    const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
    const ids = [];
    for (let n = 1; n <= TASKS; n += 1) ids.push((await createTask(app.main, sprint.id, { text: `Task ${n}` })).id);
    // The page shows what its probe stored once it loads again.
    await app.main.reload({ waitUntil: 'load' });
    await installProbe(app.main);
    await app.main.waitForSelector(`button[aria-label="Start tracking Task ${CLICKED}"]`, { timeout: 20000 });

    const stopNotes = new Map(); // note -> the task the stop named
    const done = new Set();
    const counts = { stored: 0, refused: 0, clicks: 0 };
    const until = Date.now() + seconds * 1000;
    const pick = (list) => list[Math.floor(Math.random() * list.length)];
    const cli = async (...args) => {
      try {
        const { stdout } = await run(cliBinary, args, { cwd: app.home, env: { PATH: process.env.PATH, HOME: app.home, DATABASE_URL: app.database } });
        counts.stored += 1;
        return stdout;
      } catch {
        counts.refused += 1;
        return null;
      }
    };

    const terminal = async (worker) => {
      for (let n = 0; Date.now() < until; n += 1) {
        const id = pick(ids);
        const note = `cli-${worker}-${n}`;
        const roll = Math.random();
        if (roll < 0.35) await cli('start', String(id));
        else if (roll < 0.6) {
          const out = await cli('stop', '--note', note);
          const stopped = out && /^Stopped #(\d+)/.exec(out);
          if (stopped) stopNotes.set(note, Number(stopped[1]));
        } else if (roll < 0.8) await cli('note', note);
        else if (await cli('done', String(id))) done.add(id);
        await new Promise((resolve) => setTimeout(resolve, TERMINAL_PAUSE_MS));
      }
    };

    const window = async () => {
      for (let n = 0; Date.now() < until; n += 1) {
        const roll = Math.random();
        if (roll < 0.5) {
          // A row's play or stop button, as the user presses it.
          const name = `Task ${1 + Math.floor(Math.random() * CLICKED)}`;
          const button = await app.main.$(`button[aria-label$="tracking ${name}"]`);
          if (button && (await button.click().then(() => true, () => false))) counts.clicks += 1;
        } else if (roll < 0.8) {
          const timer = (await invoke(app.main, 'get_sprints')).value.find((s) => s.active_task_id && s.active_task_started_at) ?? null;
          if (timer) {
            const note = `win-${n}`;
            const stopped = await invoke(app.main, 'stop_tracking', { taskId: timer.active_task_id, startedAt: timer.active_task_started_at, note });
            counts[stopped.ok ? 'stored' : 'refused'] += 1;
            if (stopped.ok) stopNotes.set(note, timer.active_task_id);
          }
        } else {
          const id = ids[CLICKED + Math.floor(Math.random() * (TASKS - CLICKED))];
          const stored = await invoke(app.main, 'get_task', { taskId: id });
          if (!stored.ok) continue;
          const renamed = await invoke(app.main, 'rename_task', { taskId: id, text: `Renamed ${id} (${n})`, expectedText: stored.value.text });
          counts[renamed.ok ? 'stored' : 'refused'] += 1;
        }
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
    };

    await Promise.all([...Array.from({ length: TERMINALS }, (_, i) => terminal(i + 1)), window()]);
    // The window's last clicks are answered before the database is read.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    console.log(`stress: ${TERMINALS} terminals, ${counts.clicks} clicks in the window, ${counts.stored} other writes stored, ${counts.refused} refused, ${stopNotes.size} stop notes`);

    // The app still runs (and may fold its log in as a connection closes): wait for its lock.
    const query = async (sql) => (await run('sqlite3', ['-cmd', '.timeout 10000', app.database, sql])).stdout.trim();
    assert.equal(
      await query('select a.id, b.id from time_entries a join time_entries b on a.id < b.id and a.created_at < b.ended_at and b.created_at < a.ended_at'),
      '',
      'no two entries overlap',
    );
    const timers = Number(await query('select count(*) from sprints where active_task_id is not null and active_task_started_at is not null'));
    assert.ok(timers <= 1, `${timers} timers run`);
    const stored = new Map(
      (await query("select note || '|' || group_concat(task_id) from time_entries where note is not null group by note"))
        .split('\n')
        .map((line) => [line.slice(0, line.lastIndexOf('|')), line.slice(line.lastIndexOf('|') + 1)]),
    );
    for (const [note, task] of stopNotes) assert.equal(stored.get(note), String(task), `the stop note ${note}`);
    const completed = new Set((await query('select id from tasks where is_completed')).split('\n').map(Number));
    for (const id of done) assert.ok(completed.has(id), `task ${id} was answered as done`);
    assert.ok(counts.stored > 100, `only ${counts.stored} writes were stored`);
    assert.ok(counts.clicks > 10, `only ${counts.clicks} clicks in the window`);
  });
});
