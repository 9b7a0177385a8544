// The main window driven like a person: the mouse on its rows and menus, keys into its editors,
// the application menu from the keyboard, the answers read back from the database.

import assert from 'node:assert/strict';
import { statSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { focus, key, screenshot, sqlite, waitForDb, waitForWindow, waitUntil, windowsOf } from '../lib/desktop.mjs';
import { bridgeCall, installProbe, invoke } from '../lib/probe.mjs';

const rowSelector = (id) => `[data-id="${id}"]`;

/**
 * The element a CSS selector names, once it is there. Polled on a timer: a window that paints no
 * frames would leave puppeteer's frame-driven polling waiting.
 */
async function find(page, selector) {
  await page.waitForFunction((selector) => document.querySelector(selector), { polling: 50, timeout: 20000 }, selector);
  return page.$(selector);
}

/** Clicks the element a CSS selector names, with the mouse, once it is there. */
async function click(page, selector) {
  await (await find(page, selector)).click();
}

/** Clicks the menu item with this text in the open menu. */
async function chooseItem(page, text) {
  const item = await page.waitForFunction(
    (text) => [...document.querySelectorAll('[role="menuitem"]')].find((item) => item.textContent === text),
    { polling: 50, timeout: 20000 },
    text,
  );
  await item.asElement().click();
}

async function rowIds(page) {
  return page.$$eval('[data-id]', (rows) => rows.map((row) => Number(row.getAttribute('data-id'))));
}

async function waitForRows(page, ids) {
  await waitUntil(`rows ${ids}`, async () => JSON.stringify(await rowIds(page)) === JSON.stringify(ids));
}

/** Adds a task from the add menu and names it in the editor that opens. */
async function addTask(app, name) {
  const page = app.main;
  await click(page, 'button[aria-label="Add"]');
  await chooseItem(page, 'New task');
  const editor = await find(page, 'input[id^="task-name-edit-"]');
  const id = Number((await editor.evaluate((input) => input.id)).replace('task-name-edit-', ''));
  await page.waitForFunction((id) => document.activeElement?.id === `task-name-edit-${id}`, { polling: 50 }, id);
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
  await waitForDb(app.database, `select text from tasks where id = ${id}`, name);
  return id;
}

/** Answers the page's OK/Cancel question, a dialog titled like the main window. */
async function answerQuestion(app, mainWindow) {
  const dialog = await waitUntil('the question dialog', async () =>
    (await windowsOf(app.pid)).find((w) => w.name === 'Quenlark' && w.id !== mainWindow.id),
  );
  await focus(dialog.id);
  await key('Return');
}

async function started() {
  const app = await App.start();
  await find(app.main, 'select[aria-label="Sprint"] option');
  return app;
}

describe('main window', () => {
  test('add, rename, estimate, then start, switch and stop tracking', async (t) => {
    const app = await started();
    t.after(() => app.stop());
    const page = app.main;

    const first = await addTask(app, 'Write the release notes');

    // The estimate: 1.5 hours are 90 minutes.
    await click(page, `${rowSelector(first)} button[title$=" minutes"]`);
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Estimate in hours', { polling: 50 });
    await page.keyboard.type('1.5'); // the editor's text is selected: typing replaces it
    await page.keyboard.press('Enter');
    await waitForDb(app.database, `select time_estimate_in_minutes from tasks where id = ${first}`, '90');

    await click(page, `button[aria-label="Start tracking Write the release notes"]`);
    await waitForDb(app.database, 'select active_task_id from sprints where id = 1', String(first));

    // The second task comes from the menu's accelerator ("task:new").
    const mainWindow = await waitForWindow(app.pid, 'Quenlark');
    await focus(mainWindow.id);
    await key('ctrl+n');
    const editor = await find(page, `input[id^="task-name-edit-"]:not([id="task-name-edit-${first}"])`);
    const second = Number((await editor.evaluate((input) => input.id)).replace('task-name-edit-', ''));
    await page.waitForFunction((id) => document.activeElement?.id === `task-name-edit-${id}`, { polling: 50 }, second);
    await page.keyboard.type('Review the login form');
    await page.keyboard.press('Enter');
    await waitForDb(app.database, `select text from tasks where id = ${second}`, 'Review the login form');

    await click(page, `button[aria-label="Start tracking Review the login form"]`);
    await waitForDb(app.database, 'select active_task_id from sprints where id = 1', String(second));
    await click(page, `button[aria-label="Stop tracking Review the login form"]`);
    await waitForDb(app.database, 'select ifnull(active_task_id, "none") from sprints where id = 1', 'none');

    await waitForDb(app.database, 'select task_id from time_entries order by id', `${first}\n${second}`);
    assert.deepEqual(await rowIds(page), [first, second]);
  });

  test('a sub-task dragged out of its group with the mouse becomes a top-level task', async (t) => {
    const app = await started();
    t.after(() => app.stop());
    const page = app.main;
    const a = await addTask(app, 'Parent');
    const b = await addTask(app, 'Next');

    await click(page, 'button[aria-label="Actions for Parent"]');
    await chooseItem(page, 'Add Subtask');
    const editor = await find(page, 'input[id^="task-name-edit-"]');
    const sub = Number((await editor.evaluate((input) => input.id)).replace('task-name-edit-', ''));
    await page.waitForFunction((id) => document.activeElement?.id === `task-name-edit-${id}`, { polling: 50 }, sub);
    await page.keyboard.type('Child');
    await page.keyboard.press('Enter');
    await waitForDb(app.database, `select parent_task_id || '|' || "order" from tasks where id = ${sub}`, `${a}|0`);
    await waitForRows(page, [a, sub, b]);

    // Press on the sub-task's row and pull it left, past the 30 px threshold, slowly.
    const box = await (await page.$(`${rowSelector(sub)} > button`)).boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    for (let step = 1; step <= 20; step++) await page.mouse.move(x - step * 4, y, { steps: 1 });
    await page.mouse.up();

    await waitForDb(
      app.database,
      'select id, ifnull(parent_task_id, "-"), "order" from tasks order by id',
      [`${a}|-|0`, `${b}|-|2`, `${sub}|-|1`].join('\n'),
    );
    await waitForRows(page, [a, sub, b]);
    assert.equal(await page.$(`${rowSelector(a)} button[aria-label^="Hide the sub-tasks"]`), null);
  });

  test('dragging with the mouse: right into the task above, down past a row, and Escape puts it back', async (t) => {
    const app = await started();
    t.after(() => app.stop());
    const page = app.main;
    const a = await addTask(app, 'Alpha');
    const b = await addTask(app, 'Bravo');
    const c = await addTask(app, 'Charlie');
    await waitForRows(page, [a, b, c]);
    const level = (id) => page.$eval(`[data-row="${id}"]`, (row) => row.getAttribute('aria-level'));

    /** Presses on a row's name and moves the pointer by (dx, dy) in small steps. */
    const pull = async (id, dx, dy, { release = true } = {}) => {
      const box = await (await page.$(`${rowSelector(id)} > button`)).boundingBox();
      const x = box.x + box.width / 2;
      const y = box.y + box.height / 2;
      await page.mouse.move(x, y);
      await page.mouse.down();
      const steps = 12;
      for (let step = 1; step <= steps; step++) await page.mouse.move(x + (dx * step) / steps, y + (dy * step) / steps);
      if (release) await page.mouse.up();
    };

    // Bravo pulled 36 px right: the last sub-task of Alpha, in one write.
    await pull(b, 36, 0);
    await waitForDb(app.database, `select ifnull(parent_task_id, '-') || '|' || "order" from tasks where id = ${b}`, `${a}|0`);
    assert.equal(await level(b), '2');
    assert.equal(await page.$(`[data-row="${b}"]`).then((row) => row.evaluate((r) => r.getAttribute('aria-posinset'))), '1');
    // No name editor opened by the press that started the drag.
    assert.equal(await page.$('input[id^="task-name-edit-"]'), null);

    // Charlie carried up over Alpha's row takes its place at the top.
    const alphaBox = await (await page.$(rowSelector(a))).boundingBox();
    const charlieBox = await (await page.$(rowSelector(c))).boundingBox();
    await pull(c, 0, alphaBox.y + alphaBox.height / 2 - (charlieBox.y + charlieBox.height / 2));
    await waitForDb(app.database, 'select id from tasks where parent_task_id is null order by "order"', `${c}\n${a}`);
    await waitForRows(page, [c, a, b]);

    // Escape during a drag: the list as it was, nothing written.
    const before = await sqlite(app.database, 'select id, ifnull(parent_task_id, "-"), "order" from tasks order by id');
    await pull(a, 0, -120, { release: false });
    await page.waitForSelector('.task-placeholder');
    await page.keyboard.press('Escape');
    await page.mouse.up();
    await waitForRows(page, [c, a, b]);
    assert.equal(await page.$('.task-placeholder'), null);
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal(await sqlite(app.database, 'select id, ifnull(parent_task_id, "-"), "order" from tasks order by id'), before);
    await screenshot((await waitForWindow(app.pid, 'Quenlark')).id, path.join(process.env.QUENLARK_SCREENSHOTS ?? '/tmp', 'main-window-after-drags.png')).catch(() => {});
  });

  test('deleting a task with sub-tasks asks, then removes all of them', async (t) => {
    const app = await started();
    t.after(() => app.stop());
    const page = app.main;
    const sprint = (await invoke(page, 'js_get_latest_sprint')).value;
    const parent = (await invoke(page, 'js_create_task', { selectedSprintId: sprint.id })).value;
    await invoke(page, 'js_update_task', { task: { ...parent, text: 'Doomed' } });
    for (let i = 0; i < 2; i++) await invoke(page, 'js_create_sub_task', { selectedSprintId: sprint.id, parentId: parent.id });
    const keep = (await invoke(page, 'js_create_task', { selectedSprintId: sprint.id })).value;
    await page.reload({ waitUntil: 'load' });
    await installProbe(page);
    await waitUntil('four rows', async () => (await rowIds(page)).length === 4);

    const mainWindow = await waitForWindow(app.pid, 'Quenlark');
    await click(page, 'button[aria-label="Actions for Doomed"]');
    await chooseItem(page, 'Delete task');
    await answerQuestion(app, mainWindow);
    await waitForRows(page, [keep.id]);
    await waitForDb(app.database, 'select id from tasks', String(keep.id));
  });

  test('"task:find" from the menu opens the search with the focus in it', async (t) => {
    const app = await started();
    t.after(() => app.stop());
    const mainWindow = await waitForWindow(app.pid, 'Quenlark');
    await focus(mainWindow.id);
    await key('ctrl+f');
    await app.main.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Search tasks', { polling: 50 });
  });

  test('the selector switches sprints, and names a new sprint', async (t) => {
    const app = await started();
    t.after(() => app.stop());
    const page = app.main;
    const old = await addTask(app, 'From the first sprint');

    const mainWindow = await waitForWindow(app.pid, 'Quenlark');
    await click(page, 'button[aria-label="Add"]');
    await chooseItem(page, 'New sprint');
    await answerQuestion(app, mainWindow);
    await waitForRows(page, []);
    await page.waitForFunction(() => document.querySelector('select[aria-label="Sprint"]').value === '2', { polling: 50 });

    await page.select('select[aria-label="Sprint"]', '1');
    await waitForRows(page, [old]);
    await page.select('select[aria-label="Sprint"]', '2');
    await waitForRows(page, []);
  });
});

const folder = process.env.QUENLARK_SCREENSHOTS;

test('screenshots of a populated sprint: light, dark and compact', { skip: !folder && 'QUENLARK_SCREENSHOTS is not set' }, async (t) => {
  const app = await started();
  t.after(() => app.stop());
  const page = app.main;
  const sprint = (await invoke(page, 'js_get_latest_sprint')).value;
  const made = [];
  const create = async (text, minutes, parentId = null, flags = {}) => {
    const created = parentId
      ? (await invoke(page, 'js_create_sub_task', { selectedSprintId: sprint.id, parentId })).value
      : (await invoke(page, 'js_create_task', { selectedSprintId: sprint.id })).value;
    await invoke(page, 'js_update_task', { task: { ...created, text, time_estimate_in_minutes: minutes, ...flags } });
    made.push(created);
    return created;
  };
  const notes = await create('Write the release notes', 90);
  await create('Collect the merged changes', 30, notes.id, { is_completed: true });
  await create('Ask the team for highlights', 30, notes.id);
  await create('Review the login form', 45, null, { is_blocked: true });
  const plan = await create('Plan the next sprint with a name long enough to be cut short at the end', 60);
  await create('Fix the flaky upload test', 120, null, { is_completed: true });
  await create('Book the demo room', 15);
  // Time spent: start and stop the notes' sub-task, then start the plan.
  await invoke(page, 'js_toggle_active_task', { previousTask: null, newTask: made[2], sprint });
  let current = (await invoke(page, 'js_get_latest_sprint')).value;
  await invoke(page, 'js_toggle_active_task', { previousTask: made[2], newTask: plan, sprint: current });
  await sqlite(app.database, "update time_entries set created_at = datetime(ended_at, '-50 minutes')");

  const mainWindow = await waitForWindow(app.pid, 'Quenlark');
  const shoot = async (name) => {
    await page.reload({ waitUntil: 'load' });
    await installProbe(page);
    await waitUntil('the rows', async () => (await rowIds(page)).length === 7);
    for (const scheme of name === 'compact' ? ['light'] : [name]) {
      await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
      await new Promise((resolve) => setTimeout(resolve, 800));
      const file = path.join(folder, `main-window-${name}.png`);
      await screenshot(mainWindow.id, file);
      assert.ok(statSync(file).size > 1000);
    }
  };
  await shoot('light');
  await shoot('dark');
  const stored = await bridgeCall(page, 'storeSet', ['.settings.dat', 'settings', JSON.stringify({ showAnimations: true, compactMode: true, accent: 'pink' })]);
  assert.equal(stored.ok, true, stored.body);
  await shoot('compact');
});
