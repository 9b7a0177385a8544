// Tracking a task in the main window: the active task bar, the day strip and the reminders.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import { describe, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { focus, key, screenshot, sqlite, waitForWindow, waitUntil } from '../lib/desktop.mjs';
import { bridgeCall, installProbe, invoke } from '../lib/probe.mjs';

const folder = process.env.QUENLARK_SCREENSHOTS;

async function createTask(app, text) {
  const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
  const task = (await invoke(app.main, 'js_create_task', { selectedSprintId: sprint.id })).value;
  const named = { ...task, text };
  const updated = await invoke(app.main, 'js_update_task', { task: named });
  assert.equal(updated.ok, true, updated.error);
  return named;
}

async function reload(app) {
  await app.main.reload({ waitUntil: 'load' });
  await installProbe(app.main);
}

/** Starts tracking a task with the play button of its row, as a person would. */
async function startTask(app, task) {
  const play = await app.main.waitForSelector(`::-p-aria(Start tracking ${task.text})`, { timeout: 20000 });
  await play.click();
}

const text = (page, selector) => page.$eval(selector, (el) => el.textContent);
const storedStart = (app) => sqlite(app.database, 'select active_task_started_at from sprints where id = 1');
/** The stored UTC reading of London's wall-clock hh:mm on the London date of `day`. */
function storedForLondon(day, hh, mm) {
  const fields = (instant) => {
    const parts = new Intl.DateTimeFormat('en-GB', {
      timeZone: 'Europe/London', hourCycle: 'h23', year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit',
    }).formatToParts(instant);
    return Object.fromEntries(parts.filter((p) => p.type !== 'literal').map((p) => [p.type, Number(p.value)]));
  };
  const { year, month, day: date } = fields(day);
  const guess = Date.UTC(year, month - 1, date, hh, mm);
  const shown = fields(new Date(guess));
  const offset = Date.UTC(shown.year, shown.month - 1, shown.day, shown.hour, shown.minute) - guess;
  return new Date(guess - offset).toISOString().slice(0, 19).replace('T', ' ');
}

const parseStored = (value) => Date.parse(`${value.replace(' ', 'T')}Z`);

function watchNotifications(t) {
  const monitor = spawn('dbus-monitor', ['--session', "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const seen = { text: '' };
  monitor.stdout.setEncoding('utf8').on('data', (chunk) => (seen.text += chunk));
  t.after(() => monitor.kill());
  return seen;
}

describe('active task', () => {
  test('the bar tracks a task: note, a start moved 15 minutes, stop, and the entry on the strip', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const task = await createTask(app, 'Write the release notes');
    await reload(app);

    await startTask(app, task);
    const bar = await app.main.waitForSelector('[data-testid="active-task-bar"]');
    assert.equal(await text(app.main, '[data-testid="active-task-name"]'), 'Write the release notes');
    await waitUntil('the running time', async () => /^\d+s$/.test(await text(app.main, '[data-testid="elapsed-time"]')));
    await waitUntil('the start in the database', async () => (await storedStart(app)) !== '');
    const started = await storedStart(app);

    // The note, typed on the keyboard and saved with Enter.
    const window = await waitForWindow(app.pid, 'Quenlark');
    await focus(window.id);
    await (await bar.waitForSelector('::-p-aria(Set a note)')).click();
    await app.main.waitForSelector('input[placeholder="Note..."]');
    await key('C', 'h', 'a', 'p', 't', 'e', 'r', 'space', '2', 'Return');
    await waitUntil('the note on the sprint', async () =>
      (await sqlite(app.database, 'select active_task_note from sprints where id = 1')) === 'Chapter 2');
    await app.main.waitForSelector('input[placeholder="Note..."]', { hidden: true });

    // "Add 15 minutes" moves the stored start 15 minutes earlier.
    await (await bar.waitForSelector('::-p-aria(Adjust the tracked time)')).click();
    await (await app.main.waitForSelector('::-p-aria(Add 15 minutes)')).click();
    await waitUntil('the moved start', async () => (await storedStart(app)) !== started);
    const moved = await storedStart(app);
    assert.equal(parseStored(started) - parseStored(moved), 15 * 60_000);
    await waitUntil('15m on the bar', async () => (await text(app.main, '[data-testid="elapsed-time"]')) === '15m');

    if (folder) {
      for (const scheme of ['light', 'dark']) {
        await app.main.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
        await new Promise((resolve) => setTimeout(resolve, 800));
        await screenshot(window.id, path.join(folder, `active-task-bar-${scheme}.png`));
      }
      await app.main.emulateMediaFeatures([]);
    }

    // Stop: the bar leaves and the entry starts at the moved start, with the note.
    await (await bar.waitForSelector('::-p-aria(Stop tracking)')).click();
    await app.main.waitForSelector('[data-testid="active-task-bar"]', { hidden: true });
    const entry = await waitUntil('the closed entry', () =>
      sqlite(app.database, `select task_id, created_at, note from time_entries`));
    assert.equal(entry, `${task.id}|${moved}|Chapter 2`);
    assert.equal(await sqlite(app.database, 'select ifnull(active_task_id, \'none\') from sprints where id = 1'), 'none');

    // The strip has a segment for an entry that started today in London, named in its tooltip;
    // run in the first quarter of an hour after midnight, the moved start is yesterday's.
    const londonDay = (ms) => new Intl.DateTimeFormat('en-CA', { timeZone: 'Europe/London' }).format(ms);
    if (londonDay(parseStored(moved)) === londonDay(Date.now())) {
      const segment = await app.main.waitForSelector('[data-testid="timeline-entry"]');
      assert.equal(await segment.evaluate((el) => el.dataset.taskId), String(task.id));
      assert.match(await segment.evaluate((el) => el.getAttribute('aria-label')), /^Write the release notes, /);
    } else {
      await new Promise((resolve) => setTimeout(resolve, 500));
      assert.equal(await app.main.$('[data-testid="timeline-entry"]'), null, "yesterday's entry is not on today's strip");
    }
  });

  test('a new sprint keeps the bar, which stops the older sprint\'s timer; the row counts the running time', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const task = await createTask(app, 'Write the release notes');
    // Forty minutes already run: the row's figure counts them before any entry is stored.
    await reload(app);
    await startTask(app, task);
    await waitUntil('the start stored', async () => (await storedStart(app)).trim() !== '');
    await sqlite(app.database, "update sprints set active_task_started_at = datetime('now', '-40 minutes') where id = 1");
    await reload(app);
    await app.main.waitForSelector('button[aria-label^="Time spent 0.67 of 0 hours"]', { timeout: 20000 });

    // As the menu's New sprint does: a new current sprint, then "sprint:load" for it.
    const created = await invoke(app.main, 'create_new_sprint');
    assert.equal(created.ok, true, created.error);
    await bridgeCall(app.main, 'emitEvent', ['sprint:load', JSON.stringify({ sprintId: created.value.id })], { answered: false });
    await app.main.waitForSelector('::-p-text(No tasks in this sprint yet.)', { timeout: 20000 });
    assert.equal(await text(app.main, '[data-testid="active-task-name"]'), 'Write the release notes');

    await app.main.click('::-p-aria(Stop tracking)');
    await app.main.waitForSelector('[data-testid="active-task-bar"]', { hidden: true });
    await waitUntil('the entry stored', async () => (await sqlite(app.database, 'select count(*) from time_entries')).trim() === '1');
    assert.equal((await sqlite(app.database, `select task_id from time_entries`)).trim(), String(task.id));
    assert.equal((await sqlite(app.database, 'select count(*) from sprints where active_task_id is not null')).trim(), '0');
  });

  test('the strip shows today\'s entries and gaps, with tooltips', { skip: !folder && 'QUENLARK_SCREENSHOTS is not set' }, async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const tasks = [];
    for (const name of ['Write the release notes', 'Review the login form', 'Plan the next sprint']) tasks.push(await createTask(app, name));
    // Entries of today, London time, put straight into the database.
    const at = (hh, mm) => storedForLondon(new Date(), hh, mm);
    const spans = [[0, 9, 10, 10, 0], [1, 10, 15, 11, 30], [2, 12, 0, 12, 45], [0, 13, 30, 15, 0]];
    const values = spans
      .map(([i, h1, m1, h2, m2]) => `(${tasks[i].id}, '${at(h1, m1)}', '${at(h2, m2)}', '${at(h2, m2)}')`)
      .join(', ');
    await sqlite(app.database, `insert into time_entries (task_id, created_at, ended_at, updated_at) values ${values}`);
    await reload(app);

    const window = await waitForWindow(app.pid, 'Quenlark');
    const segments = await app.main.$$('[data-testid="timeline-entry"]');
    assert.equal(segments.length, 4);
    const box = await segments[1].boundingBox();
    await app.main.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    const tooltip = await app.main.waitForSelector('[role="tooltip"]');
    assert.match(await tooltip.evaluate((el) => el.textContent), /^Review the login form10:15(\sAM)?–11:30(\sAM)? London time$/);

    for (const scheme of ['light', 'dark']) {
      await app.main.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await new Promise((resolve) => setTimeout(resolve, 800));
      await screenshot(window.id, path.join(folder, `day-timeline-${scheme}.png`));
    }
    const gaps = await app.main.$$('[data-testid="timeline-gap"]');
    const gapBox = await gaps[0].boundingBox();
    await app.main.mouse.move(gapBox.x + gapBox.width / 2, gapBox.y + gapBox.height / 2);
    await app.main.waitForFunction(() => document.querySelector('[role="tooltip"]')?.textContent.startsWith('Gap: '));
    await screenshot(window.id, path.join(folder, 'day-timeline-gap-dark.png'));
  });

  test('the lunch reminder reaches the notification daemon at its minute while a task is tracked', async (t) => {
    const seen = watchNotifications(t);
    const app = await App.start();
    t.after(() => app.stop());
    const task = await createTask(app, 'Write the release notes');
    await reload(app);
    await startTask(app, task);
    await app.main.waitForSelector('[data-testid="active-task-bar"]');

    // The next whole minute of the app's own clock (the one after, when this one is nearly over).
    const lunch = await app.main.evaluate(() => {
      const next = new Date(Date.now() + (new Date().getSeconds() > 50 ? 120_000 : 60_000));
      return `${String(next.getHours()).padStart(2, '0')}:${String(next.getMinutes()).padStart(2, '0')}`;
    });
    const settings = { showAnimations: true, lunchReminder: true, lunchReminderTime: lunch, endOfDayReminder: false, inactivityReminder: false };
    const set = await bridgeCall(app.main, 'storeSet', ['.settings.dat', 'settings', JSON.stringify(settings)]);
    assert.equal(set.ok, true, set.body);

    await waitUntil('the lunch reminder', () => seen.text.includes('Lunch Reminder'), { timeout: 150_000, interval: 250 });
    const call = seen.text.slice(seen.text.indexOf('member=Notify'));
    assert.match(call, /string "Lunch Reminder"/);
    assert.match(call, /string "You have a task actively being tracked. Don't forget to stop tracking before you go for lunch!"/);
  });
});
