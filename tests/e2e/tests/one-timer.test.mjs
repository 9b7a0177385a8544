// One timer across the front ends: the window (through the real bridge), quenlark-cli, the tray
// and an import all reach the same timer, a change from one is never written over by another,
// and an undo of the window is refused once the terminal changed what it would take back.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { promisify } from 'node:util';

import { App, binary } from '../lib/app.mjs';
import { screenshot, sqlite, waitForWindow, waitUntil } from '../lib/desktop.mjs';
import { bridgeCall, events } from '../lib/probe.mjs';

const cliBinary = process.env.QUENLARK_CLI ?? path.join(path.dirname(binary), '../cli/quenlark-cli');
const folder = process.env.QUENLARK_SCREENSHOTS;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function cli(app, ...args) {
  const { stdout } = await promisify(execFile)(cliBinary, args, {
    cwd: app.home,
    env: { PATH: process.env.PATH, HOME: app.home, DATABASE_URL: app.database },
  });
  return stdout;
}

/** Adds a task of the current sprint from the terminal; answers its id once the window lists it. */
async function added(app, text) {
  const id = Number(/#(\d+)/.exec(await cli(app, 'add', text))[1]);
  return id;
}

/** The names of the tasks whose timer runs, in any sprint. */
const running = async (app) =>
  (await sqlite(
    app.database,
    'select group_concat(t.text) from sprints s join tasks t on t.id = s.active_task_id where s.active_task_started_at is not null',
  )) || '';
const entriesOf = async (app, text) =>
  Number(await sqlite(app.database, `select count(*) from time_entries e join tasks t on t.id = e.task_id where t.text = '${text}'`));
const barName = (app) =>
  app.main.$eval('[data-testid="active-task-bar"]:not([inert]) [data-testid="active-task-name"]', (el) => el.textContent).catch(() => null);
const alerts = (app) => app.main.$$eval('[role="alert"]', (found) => found.map((el) => el.textContent));

async function waitForBar(app, name) {
  await waitUntil(`the bar showing ${name ?? 'nothing'}`, async () => (await barName(app)) === name, { timeout: 10000 });
}

async function press(app, label) {
  await (await app.main.waitForSelector(`::-p-aria(${label})`, { timeout: 20000 })).click();
}

/** Chooses an item of the tray's menu through the shell's test hook (Xvfb has no tray host). */
async function tray(app, item) {
  await bridgeCall(app.main, 'emitEvent', ['test:tray', JSON.stringify({ item })], { answered: false });
}

async function trayMenu(app, check) {
  return waitUntil(
    'the tray menu',
    async () => {
      await tray(app, 'refresh');
      const last = (await events(app.main)).filter((e) => e.name === 'test:tray-menu').at(-1)?.payload.items;
      return last && check(last) ? last : null;
    },
    { interval: 250 },
  );
}

/** A Quenlark export whose one sprint tracks "Imported" from `startedAt`. */
function trackingExport(file, startedAt) {
  const made = '2026-12-14 08:00:00';
  writeFileSync(
    file,
    JSON.stringify({
      format: 'quenlark-export',
      version: 1,
      sprints: [{ id: 1, is_current: true, active_task_id: 1, active_task_started_at: startedAt, active_task_note: null, created_at: made, updated_at: made }],
      tasks: [
        {
          id: 1, sprint_id: 1, parent_task_id: null, text: 'Imported', order: 0, is_completed: false, is_blocked: false,
          time_spent_in_minutes: 0, time_estimate_in_minutes: 0, created_at: made, updated_at: made,
        },
      ],
      time_entries: [],
    }),
  );
}

async function started(t, env = {}) {
  const app = await App.start({ env });
  t.after(() => app.stop());
  await app.main.waitForSelector('select[aria-label="Sprint"] option', { timeout: 20000 });
  return app;
}

describe('one timer, whichever front end starts it', () => {
  // Each case: what it does, and the one task left running with the tasks whose time it closed
  // (one entry each). The window, `status` and the tray then name that task.
  const cases = [
    {
      name: 'a start in the window, then the terminal in another sprint',
      run: async (app) => {
        await added(app, 'Alpha');
        await press(app, 'Start tracking Alpha');
        await waitUntil('Alpha tracked', async () => (await running(app)) === 'Alpha');
        await cli(app, 'new-sprint');
        await cli(app, 'start', 'Beta'); // adds it to the new sprint and starts it
      },
      runs: 'Beta',
      closed: ['Alpha'],
    },
    {
      name: 'the terminal in an older sprint, then the tray\'s Start in the current one',
      env: { QUENLARK_TRAY_TEST_HOOK: '1' },
      run: async (app) => {
        await cli(app, 'start', 'Alpha');
        await cli(app, 'new-sprint');
        const beta = await added(app, 'Beta');
        // An entry makes it one of the tray's recent tasks.
        await sqlite(app.database, `insert into time_entries (task_id, created_at, ended_at) values (${beta}, datetime('now', '-2 hours'), datetime('now', '-1 hours'))`);
        // The tray shows the timer where it runs, not only the current sprint's.
        const menu = await trayMenu(app, (items) => items.some((i) => i.id === `start:${beta}`));
        assert.deepEqual(menu.filter((i) => i.id === 'tracking' || i.id === 'stop').map((i) => i.text), ['Tracking Alpha \u2014 0m', 'Stop']);
        await tray(app, `start:${beta}`);
        await waitUntil('Beta tracked', async () => (await running(app)) === 'Beta');
      },
      runs: 'Beta',
      closed: ['Alpha'],
    },
    {
      name: 'the tray\'s Stop of a timer in an older sprint',
      env: { QUENLARK_TRAY_TEST_HOOK: '1' },
      run: async (app) => {
        await cli(app, 'start', 'Alpha');
        await cli(app, 'new-sprint');
        await trayMenu(app, (items) => items.some((i) => i.id === 'stop'));
        await tray(app, 'stop');
        await waitUntil('nothing tracked', async () => (await running(app)) === '');
      },
      runs: null,
      closed: ['Alpha'],
    },
    {
      name: 'an import of a file whose sprint tracks a task, then a start in the window',
      run: async (app) => {
        await added(app, 'Alpha');
        await press(app, 'Start tracking Alpha');
        await waitUntil('Alpha tracked', async () => (await running(app)) === 'Alpha');
        await sleep(1100);
        // The file's timer started after Alpha's: the window and the terminal show the same one.
        const file = path.join(app.home, 'tracking.json');
        trackingExport(file, await sqlite(app.database, "select datetime('now')"));
        await cli(app, 'import', file);
        await waitForBar(app, 'Imported');
        assert.match(await cli(app, 'status'), /Imported/);
        // A start anywhere closes every other interval: one timer is left.
        await press(app, 'Start tracking Alpha');
        await waitUntil('one timer', async () => (await running(app)) === 'Alpha');
      },
      runs: 'Alpha',
      closed: ['Imported'],
    },
  ];

  for (const c of cases) {
    test(c.name, async (t) => {
      const app = await started(t, c.env);
      await c.run(app);
      assert.equal(await running(app), c.runs ?? '', 'one timer runs, for the task last started');
      for (const closed of c.closed) assert.equal(await entriesOf(app, closed), 1, `the time of ${closed} is kept once`);
      await waitForBar(app, c.runs);
      const status = await cli(app, 'status');
      if (c.runs) assert.match(status, new RegExp(c.runs));
      else assert.match(status, /Not tracking/);
      assert.deepEqual(await alerts(app), [], 'nothing was refused');
    });
  }
});

describe('the window and the terminal on the same task', () => {
  // The window writes only the field it changed, so what the terminal stored just before stays.
  const races = [
    { name: 'a rename in the window', act: async (app) => rename(app, 'Alpha', 'Alpha renamed'), stored: 'Alpha renamed|1|0' },
    {
      name: '"Mark as blocked" in the window',
      act: async (app) => {
        await (await app.main.waitForSelector('button[aria-label="Actions for Alpha"]')).click();
        const item = await app.main.waitForFunction(
          () => [...document.querySelectorAll('[role="menuitem"]')].find((el) => el.textContent === 'Mark as blocked'),
          { polling: 50 },
        );
        await item.asElement().click();
      },
      stored: 'Alpha|1|1',
    },
  ];
  for (const race of races) {
    test(`${race.name} right after \`quenlark-cli done\` keeps the task done`, async (t) => {
      const app = await started(t);
      const id = await added(app, 'Alpha');
      await app.main.waitForSelector(`[data-id="${id}"]`, { timeout: 5000 });
      await cli(app, 'done', String(id));
      await race.act(app);
      await waitUntil('both changes stored', async () => (await sqlite(app.database, `select text || '|' || is_completed || '|' || is_blocked from tasks where id = ${id}`)) === race.stored);
    });
  }

  test('a stop in the window after the terminal stopped and restarted the task is refused and said', async (t) => {
    const app = await started(t);
    const id = await added(app, 'Alpha');
    await press(app, 'Start tracking Alpha');
    await waitUntil('Alpha tracked', async () => (await running(app)) === 'Alpha');
    await sleep(1100);
    // The window is kept busy while the terminal works, so its stop is pressed on what it
    // showed before: the timer from its own start.
    const stopped = app.main.evaluate(() => {
      const until = Date.now() + 4000;
      while (Date.now() < until) {
        // busy: the page reads nothing new meanwhile
      }
      document.querySelector('button[aria-label="Stop tracking"]').click();
    });
    await sleep(800); // the page is in its busy turn by then
    await cli(app, 'stop');
    await cli(app, 'start', String(id));
    const restartedAt = await sqlite(app.database, 'select active_task_started_at from sprints where active_task_id is not null');
    await stopped;
    await waitUntil('the refusal said', async () =>
      (await alerts(app)).some((text) => text.startsWith('Not saved: stopping "Alpha": The timer was not stopped: the timer changed since')),
    );
    // The window shows what is stored: the terminal's timer runs on, its time kept once.
    await waitForBar(app, 'Alpha');
    if (folder) {
      await sleep(300); // the bar, hidden at the press, has grown back in
      await screenshot((await waitForWindow(app.pid, 'Quenlark')).id, path.join(folder, 'stop-refused.png'));
    }
    assert.equal(await sqlite(app.database, 'select active_task_started_at from sprints where active_task_id is not null'), restartedAt);
    assert.equal(await entriesOf(app, 'Alpha'), 1);
  });

  test('an undo of the bar\'s note after the terminal stopped and restarted the task is refused', async (t) => {
    const app = await started(t);
    const id = await added(app, 'Alpha');
    await press(app, 'Start tracking Alpha');
    await waitUntil('Alpha tracked', async () => (await running(app)) === 'Alpha');
    await press(app, 'Set a note');
    await app.main.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Note', { polling: 50 });
    await app.main.keyboard.type('from the window');
    await app.main.keyboard.press('Enter');
    await waitUntil('the note stored', async () => (await sqlite(app.database, 'select active_task_note from sprints where active_task_id is not null')) === 'from the window');
    await sleep(1100);
    await cli(app, 'stop');
    await cli(app, 'start', String(id));
    const restartedAt = await sqlite(app.database, 'select active_task_started_at from sprints where active_task_id is not null');

    await bridgeCall(app.main, 'emitEvent', ['edit:undo', 'null'], { answered: false });
    await waitUntil('the refusal said', async () =>
      (await alerts(app)).some((text) => text.startsWith('Not undone: Note of "Alpha": The note was not saved: the timer changed since')),
    );
    if (folder) await screenshot((await waitForWindow(app.pid, 'Quenlark')).id, path.join(folder, 'undo-refused.png'));
    const timer = await sqlite(app.database, "select active_task_started_at || '|' || ifnull(active_task_note, '') from sprints where active_task_id is not null");
    assert.equal(timer, `${restartedAt}|`, 'the terminal\'s start stays, the old one is not put back');
    // The next stop records the restarted interval once: no time counted twice.
    await cli(app, 'stop');
    const spans = (await sqlite(app.database, `select created_at || '>' || ended_at from time_entries where task_id = ${id} order by created_at`)).split('\n');
    assert.equal(spans.length, 2);
    assert.ok(spans[0].split('>')[1] <= spans[1].split('>')[0], `no overlap: ${spans.join(', ')}`);
  });
});

/** Renames a task in the window as a person does: its name pressed, typed over, Enter. */
async function rename(app, from, to) {
  await (await app.main.waitForSelector(`::-p-aria(${from})`)).click();
  const editor = await app.main.waitForSelector('input[aria-label="Task name"]');
  await editor.evaluate((input) => input.select());
  await app.main.keyboard.type(to);
  await app.main.keyboard.press('Enter');
}
