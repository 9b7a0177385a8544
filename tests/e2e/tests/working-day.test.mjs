// A working day from the keyboard and with a screen reader: the editors' Escape, where the focus
// goes after each commit, the notices, the modal question, what the accessibility tree says, and
// the long list under the wheel and a drag.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';

import { App } from '../lib/app.mjs';
import { focus, key, screenshotsInSchemes, sh, sqlite, waitForDb, waitForWindow, waitUntil, windowsOf } from '../lib/desktop.mjs';
import { bridgeCall, events, installProbe, invoke } from '../lib/probe.mjs';

const folder = process.env.QUENLARK_SCREENSHOTS;

async function started(options) {
  const app = await App.start(options);
  await app.main.waitForFunction(() => document.querySelector('select[aria-label="Sprint"] option'), { polling: 50, timeout: 20000 });
  return app;
}

async function createTask(app, text, fields = {}) {
  const sprint = (await invoke(app.main, 'js_get_latest_sprint')).value;
  const task = (await invoke(app.main, 'js_create_task', { selectedSprintId: sprint.id })).value;
  const named = { ...task, text, ...fields };
  assert.equal((await invoke(app.main, 'js_update_task', { task: named })).ok, true);
  return named;
}

async function reload(app) {
  await app.main.reload({ waitUntil: 'load' });
  await installProbe(app.main);
  await app.main.waitForFunction(() => document.querySelector('[data-row]') || document.querySelector('select[aria-label="Sprint"] option'), {
    polling: 50,
    timeout: 20000,
  });
}

/** What has the focus: its accessible label, or its text, and the row it sits in. */
const focused = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    if (!element || element === document.body) return { on: 'body' };
    return {
      on: element.getAttribute('aria-label') ?? element.textContent.trim(),
      row: Number(element.closest('[data-row]')?.getAttribute('data-row') ?? 0) || null,
      tag: element.tagName.toLowerCase(),
    };
  });

async function waitForFocus(page, check, what) {
  let last;
  await waitUntil(what, async () => check((last = await focused(page))), { interval: 50 }).catch((error) => {
    throw new Error(`${error.message}; the focus is on ${JSON.stringify(last)}`);
  });
}

/** Answers the page's OK/Cancel question, a dialog titled like the main window. */
async function answerQuestion(app) {
  const mainWindow = await waitForWindow(app.pid, 'Quenlark');
  const dialog = await waitUntil('the question dialog', async () =>
    (await windowsOf(app.pid)).find((w) => w.name === 'Quenlark' && w.id !== mainWindow.id),
  );
  await focus(dialog.id);
  await key('Return');
}

async function shoot(app, name) {
  if (!folder) return;
  const window = await waitForWindow(app.pid, 'Quenlark');
  await screenshotsInSchemes(app.main, window.id, folder, name);
}

describe('the keyboard through a working day', () => {
  test('Escape cancels the name, the estimate (after a refusal) and the note, and the focus goes back', async (t) => {
    const app = await started();
    t.after(() => app.stop());
    const page = app.main;
    const task = await createTask(app, 'Plan the sprint', { time_estimate_in_minutes: 90 });
    await sqlite(app.database, `update sprints set active_task_id = ${task.id}, active_task_note = 'First draft', active_task_started_at = datetime('now', '-5 minutes') where id = 1`);
    await reload(app);
    const stored = () => sqlite(app.database, `select text || '|' || time_estimate_in_minutes from tasks where id = ${task.id}`);

    // The name: typed over, then Escape.
    await (await page.waitForSelector(`[data-id="${task.id}"] button[title="Plan the sprint"]`)).click();
    await page.waitForFunction((id) => document.activeElement?.id === `task-name-edit-${id}`, { polling: 50 }, task.id);
    await page.keyboard.type('Half a thought');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('input[id^="task-name-edit-"]'), { polling: 50 });
    await waitForFocus(page, (f) => f.on === 'Plan the sprint' && f.row === task.id, 'the focus on the name');
    await page.keyboard.press('Enter'); // the name button opens the editor again, with the stored name
    await page.waitForFunction((id) => document.activeElement?.value === 'Plan the sprint' && document.activeElement.id === `task-name-edit-${id}`, { polling: 50 }, task.id);
    await page.keyboard.press('Escape');

    // The estimate: a refused value says so; Escape then cancels the editor, not just the notice.
    await (await page.waitForSelector(`[data-id="${task.id}"] button[title$=" minutes"]`)).click();
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Estimate in hours', { polling: 50 });
    await page.keyboard.type('-4');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[data-testid="notice"][data-kind="alert"]');
    await shoot(app, 'refused-estimate');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.querySelector('input[aria-label="Estimate in hours"]'), { polling: 50 });
    await page.waitForFunction(() => !document.querySelector('[data-testid="notice"]'), { polling: 50 });
    await waitForFocus(page, (f) => f.on.startsWith('Time spent') && f.row === task.id, 'the focus on the time button');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.value === '1.5', { polling: 50 });
    await page.keyboard.press('Escape');

    // The bar's note.
    await (await page.waitForSelector('button[aria-label="Note: First draft. Edit the note"]')).click();
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Note', { polling: 50 });
    await page.keyboard.type('Never mind');
    await page.keyboard.press('Escape');
    await waitForFocus(page, (f) => f.on === 'Note: First draft. Edit the note', 'the focus on the note');

    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await stored(), 'Plan the sprint|90');
    assert.equal(await sqlite(app.database, 'select active_task_note from sprints where id = 1'), 'First draft');
  });

  test('after each Enter that commits and after a delete the focus stays on the row', async (t) => {
    const app = await started();
    t.after(() => app.stop());
    const page = app.main;
    const window = await waitForWindow(app.pid, 'Quenlark');
    await focus(window.id);

    // A new task, named and committed with Enter: the focus is on its name.
    await key('ctrl+n');
    const editor = await page.waitForSelector('input[id^="task-name-edit-"]');
    const first = Number((await editor.evaluate((input) => input.id)).replace('task-name-edit-', ''));
    await page.waitForFunction((id) => document.activeElement?.id === `task-name-edit-${id}`, { polling: 50 }, first);
    await page.keyboard.type('Alpha');
    await page.keyboard.press('Enter');
    await waitForFocus(page, (f) => f.on === 'Alpha' && f.row === first, 'the focus on the new name');
    const second = (await createTask(app, 'Bravo')).id;
    const third = (await createTask(app, 'Charlie')).id;
    await reload(app);

    // The estimate, committed with Enter.
    await (await page.waitForSelector(`[data-id="${second}"] button[title$=" minutes"]`)).click();
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Estimate in hours', { polling: 50 });
    await page.keyboard.type('2');
    await page.keyboard.press('Enter');
    await waitForDb(app.database, `select time_estimate_in_minutes from tasks where id = ${second}`, '120');
    await waitForFocus(page, (f) => f.on.startsWith('Time spent') && f.row === second, 'the focus on the time button');

    // A delete from the row menu: the next row takes the focus.
    await page.keyboard.press('Tab'); // the play button
    await page.keyboard.press('Tab'); // the menu button
    await waitForFocus(page, (f) => f.on === 'Actions for Bravo', 'the focus on the menu button');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[role="menu"]');
    await page.keyboard.type('Delete');
    await page.keyboard.press('Enter');
    await answerQuestion(app);
    await waitForDb(app.database, 'select count(*) from tasks', '2');
    await waitForFocus(page, (f) => f.row === third && f.tag === 'div', 'the focus on the next row');

    // The last row deleted: the one before it takes the focus.
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await waitForFocus(page, (f) => f.on === 'Actions for Charlie', 'the focus on the last menu button');
    await page.keyboard.press('Enter');
    await page.keyboard.type('Delete');
    await page.keyboard.press('Enter');
    await answerQuestion(app);
    await waitForDb(app.database, 'select count(*) from tasks', '1');
    await waitForFocus(page, (f) => f.row === first && f.tag === 'div', 'the focus on the row before');
  });


  test('one alert at a time, where it covers no control and no open menu', async (t) => {
    const app = await started();
    t.after(() => app.stop());
    const page = app.main;
    const tasks = [];
    for (const name of ['One', 'Two', 'Three']) tasks.push(await createTask(app, name));
    await reload(app);

    for (const [i, typed] of ['-1', '-2', '-3'].entries()) {
      await (await page.waitForSelector(`[data-id="${tasks[i].id}"] button[title$=" minutes"]`)).click();
      await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Estimate in hours', { polling: 50 });
      await page.keyboard.type(typed);
      await page.keyboard.press('Enter');
    }
    await page.waitForSelector('[data-testid="notice"]');
    assert.equal((await page.$$('[data-testid="notice"][data-kind="alert"]')).length, 1);

    // No control under the notice: every button, field and row of the page lies beside it.
    const overlaps = await page.evaluate(() => {
      const notice = document.querySelector('[data-testid="notice"]').getBoundingClientRect();
      const meets = (r) => r.width > 0 && r.left < notice.right && r.right > notice.left && r.top < notice.bottom && r.bottom > notice.top;
      return [...document.querySelectorAll('button, input, select, [role="treeitem"]')]
        .filter((element) => !element.closest('[data-testid="notice"]') && meets(element.getBoundingClientRect()))
        .map((element) => element.getAttribute('aria-label') ?? element.textContent);
    });
    assert.deepEqual(overlaps, []);

    // The header's menu opens over it.
    await (await page.waitForSelector('button[aria-label="Add"]')).click();
    const item = await page.waitForSelector('[role="menuitem"]');
    const onTop = await item.evaluate((element) => {
      const notice = document.querySelector('[data-testid="notice"]').getBoundingClientRect();
      const panel = element.closest('[role="menu"]').getBoundingClientRect();
      const x = Math.max(panel.left, notice.left) + 4;
      const y = Math.max(panel.top, notice.top) + 4;
      if (y > Math.min(panel.bottom, notice.bottom)) return 'apart';
      return element.closest('[role="menu"]').contains(document.elementFromPoint(x, y)) ? 'menu' : 'notice';
    });
    assert.notEqual(onTop, 'notice');
    await shoot(app, 'notice-under-menu');
  });

  test('the idle question keeps Tab inside it', async (t) => {
    const dir = mkdtempSync(path.join(tmpdir(), 'quenlark-idle-'));
    const idleFile = path.join(dir, 'idle-seconds');
    writeFileSync(idleFile, '0');
    const app = await started({ env: { QUENLARK_IDLE_SECONDS_FILE: idleFile } });
    t.after(async () => {
      await app.stop();
      rmSync(dir, { recursive: true, force: true });
    });
    const page = app.main;
    const task = await createTask(app, 'Review');
    await sqlite(app.database, `update sprints set active_task_id = ${task.id}, active_task_started_at = datetime('now', '-30 minutes') where id = 1`);
    await reload(app);
    await page.waitForSelector('[data-testid="active-task-bar"]');
    writeFileSync(idleFile, '660');
    await waitUntil('the idle report', async () => (await events(page)).some((e) => e.name === 'session:idle' && e.payload.idleSeconds === 660));
    writeFileSync(idleFile, '1');
    await page.waitForSelector('[data-testid="idle-dialog"]');
    const inDialog = () => page.evaluate(() => document.querySelector('[data-testid="idle-dialog"]').contains(document.activeElement));
    await waitUntil('the focus in the question', inDialog);
    const seen = [];
    for (let i = 0; i < 6; i++) {
      await page.keyboard.press('Tab');
      assert.equal(await inDialog(), true, `Tab ${i + 1} stays in the question`);
      seen.push((await focused(page)).on);
    }
    assert.deepEqual(seen.slice(0, 4), ['Discard it and carry on', 'Discard it and stop', 'Stop tracking', 'Keep the time']);
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    assert.equal(await inDialog(), true, 'Shift+Tab stays in the question');
    await page.mouse.click(5, 300); // on the page behind it
    await waitUntil('the keyboard back in the question after a click behind it', inDialog);
  });
});

describe('what a screen reader hears', () => {
  test('menu buttons, the name\'s description and a drag told with names and places', async (t) => {
    const app = await started();
    t.after(() => app.stop());
    const page = app.main;
    const a = await createTask(app, 'Alpha');
    const b = await createTask(app, 'Bravo');
    const c = await createTask(app, 'Charlie');
    await reload(app);
    await page.waitForSelector(`[data-row="${c.id}"]`);

    const cdp = await page.createCDPSession();
    await cdp.send('Accessibility.enable');
    const axOf = async (selector) => {
      const { root } = await cdp.send('DOM.getDocument', { depth: 0 });
      const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
      const { nodes } = await cdp.send('Accessibility.getPartialAXTree', { nodeId, fetchRelatives: false });
      const ax = nodes[0];
      const prop = (name) => ax.properties?.find((p) => p.name === name)?.value.value;
      return { role: ax.role?.value, name: ax.name?.value, description: ax.description?.value, roledescription: prop('roledescription'), expanded: prop('expanded') };
    };
    // Menu buttons, not combo boxes.
    for (const selector of ['button[aria-label="Actions for Alpha"]', 'button[aria-label="Add"]']) {
      const button = await axOf(selector);
      assert.deepEqual([button.role, button.roledescription, button.expanded], ['button', 'menu button', false], JSON.stringify(button));
    }
    const name = await axOf(`[data-id="${a.id}"] button[title="Alpha"]`);
    assert.deepEqual([name.role, name.name, name.description], ['button', 'Alpha', 'Press to rename']);

    // A drag of Charlie up over Alpha, with the mouse.
    const box = async (id) => (await page.$(`[data-id="${id}"] > button`)).boundingBox();
    const from = await box(c.id);
    const to = await box(a.id);
    const x = from.x + from.width / 2;
    const y = from.y + from.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    const said = [];
    const liveRegion = () => page.$eval('[id^="DndLiveRegion"]', (region) => region.textContent);
    const steps = 12;
    for (let step = 1; step <= steps; step++) {
      await page.mouse.move(x, y + ((to.y + to.height / 2 - y) * step) / steps);
      said.push(await liveRegion());
    }
    await page.mouse.up();
    await waitForDb(app.database, 'select id from tasks where parent_task_id is null order by "order"', [c.id, a.id, b.id].join('\n'));
    const dropped = await waitUntil('the drop told', async () => {
      const text = await liveRegion();
      return text.includes('dropped') ? text : null;
    });
    assert.equal(said[0], 'Picked up Charlie, task 3 of 3.');
    assert.ok(said.includes('Charlie is now task 1 of 3.'), JSON.stringify(said));
    assert.equal(dropped, 'Charlie was dropped as task 1 of 3.');
    assert.doesNotMatch([...said, dropped].join(' '), /Draggable item/);
  });
});

/** 600 top-level tasks with 3 sub-tasks each (2,400 rows) in sprint 2, made current. */
async function populateLongSprint(app) {
  await sqlite(
    app.database,
    `BEGIN;
    UPDATE sprints SET is_current = 0;
    INSERT INTO sprints (id, is_current) VALUES (2, 1);
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 599)
      INSERT INTO tasks (id, sprint_id, text, "order", time_estimate_in_minutes) SELECT 1000 + i, 2, 'Task ' || i, i, 60 FROM n;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1799)
      INSERT INTO tasks (id, sprint_id, parent_task_id, text, "order", time_estimate_in_minutes)
      SELECT 5000 + i, 2, 1000 + i / 3, 'Sub-task ' || i, i % 3, 30 FROM n;
    COMMIT;`,
  );
  await reload(app);
  await app.main.waitForSelector('[data-row="1000"]');
}

/** Where the page's (0, 0) lies on the screen: the window's menu bar sits above it. */
async function pageOrigin(app) {
  const window = await waitForWindow(app.pid, 'Quenlark');
  const geometry = await sh('xdotool', ['getwindowgeometry', '--shell', window.id]);
  const value = (name) => Number(geometry.match(new RegExp(`${name}=(-?\\d+)`))[1]);
  const inner = await app.main.evaluate(() => window.innerHeight);
  return { window, x: value('X'), y: value('Y') + value('HEIGHT') - inner };
}

/** The sign of b's place minus a's in the root window's list of children (stacking order). */
async function stackingOf(a, b) {
  const ids = (await sh('xwininfo', ['-root', '-children'])).split('\n').map((line) => Number(line.trim().split(' ')[0]) || 0);
  const [at, bt] = [ids.indexOf(Number(a)), ids.indexOf(Number(b))];
  assert.ok(at >= 0 && bt >= 0, 'both windows are listed');
  return Math.sign(bt - at);
}

const scrollTop = (page) => page.$eval('main[aria-label="Tasks"]', (main) => main.scrollTop);

describe('the long list', () => {
  test('a fast turn of the wheel over 2,400 rows keeps scrolling to its last notch', async (t) => {
    const app = await started();
    t.after(() => app.stop());
    await populateLongSprint(app);
    const origin = await pageOrigin(app);
    const box = await (await app.main.$('[data-row="1002"]')).boundingBox();
    await focus(origin.window.id);
    // 60 notches of the real wheel (X buttons 5), quickly, over a row.
    await sh('xdotool', ['mousemove', String(Math.round(origin.x + box.x + 40)), String(Math.round(origin.y + box.y + 20))]);
    await sh('xdotool', ['click', '--repeat', '60', '--delay', '15', '5']);
    const settled = await waitUntil('the scrolling to settle', async () => {
      const first = await scrollTop(app.main);
      await new Promise((resolve) => setTimeout(resolve, 700));
      return first === (await scrollTop(app.main)) ? first : null;
    });
    // A notch scrolls tens of pixels; sixty of them go well past the dozen that used to be all.
    assert.ok(settled > 2000, `scrolled ${settled} px`);
  });

});

describe('a drag to the list\'s edge', () => {
  test('held at the bottom edge, the list scrolls; the drop lands where the list shows it', async (t) => {
    const app = await started();
    t.after(() => app.stop());
    await populateLongSprint(app);
    const page = app.main;
    const box = await (await page.$('[data-id="1000"] > button')).boundingBox();
    const x = box.x + box.width / 2;
    const from = box.y + box.height / 2;
    const bottom = await page.evaluate(() => window.innerHeight);
    await page.mouse.move(x, from);
    await page.mouse.down();
    for (let step = 1; step <= 12; step++) await page.mouse.move(x, from + ((bottom - 8 - from) * step) / 12);
    await page.waitForSelector('.task-placeholder');
    // Held at the edge: the list scrolls by itself, however long the move.
    const scrolled = await waitUntil('the list to scroll under the held row', async () => {
      const top = await scrollTop(page);
      return top > 1500 ? top : null;
    });
    // Off the edge the scrolling stops; the row goes where the gap is drawn.
    await page.mouse.move(x, bottom / 2);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const shown = await page.evaluate(() => {
      const gap = document.querySelector('.task-placeholder');
      // Not the carried row nor its sub-tasks, wherever they are drawn.
      const carried = ['1000', '5000', '5001', '5002'];
      const rows = [...document.querySelectorAll('[data-row]')].filter((row) => !carried.includes(row.dataset.row));
      const above = rows.filter((row) => row.getBoundingClientRect().bottom <= gap.getBoundingClientRect().top + 1).pop();
      return above ? Number(above.dataset.row) : null;
    });
    await page.mouse.up();
    assert.ok(scrolled > 1500, `scrolled ${scrolled} px`);
    assert.notEqual(shown, null, 'a row is drawn above the gap');
    // Stored where the gap was: right after the row above it in the list as stored, in tree order.
    const storedOrder = async () =>
      (
        await sqlite(
          app.database,
          `WITH RECURSIVE tree(id, path) AS (
             SELECT id, printf('%06d', "order") FROM tasks WHERE sprint_id = 2 AND parent_task_id IS NULL
             UNION ALL SELECT c.id, tree.path || '.' || printf('%06d', c."order") FROM tasks c JOIN tree ON c.parent_task_id = tree.id)
           SELECT id FROM tree ORDER BY path`,
        )
      )
        .trim()
        .split('\n')
        .map(Number);
    await waitUntil('the move to be stored after the row above the gap', async () => {
      const order = await storedOrder();
      return order[order.indexOf(shown) + 1] === 1000 ? true : null;
    });
    // The row drawn after the row above the gap, in the list as stored and as drawn.
    await waitUntil('the row to be drawn in its new place', async () =>
      (await page.evaluate(
        (above) => {
          const rows = [...document.querySelectorAll('[data-row]')];
          const at = rows.findIndex((row) => row.dataset.row === String(above));
          return at >= 0 && rows[at + 1]?.dataset.row === '1000';
        },
        shown,
      ))
        ? true
        : null,
    );
  });
});

describe('a start that waits for a busy database', () => {
  test('shows as starting, never as an error', async (t) => {
    const app = await started();
    t.after(() => app.stop());
    const page = app.main;
    const task = await createTask(app, 'Wait for it');
    await reload(app);
    // Another program holds the write lock for three seconds.
    const holder = spawn('sqlite3', [app.database], { stdio: ['pipe', 'ignore', 'ignore'] });
    t.after(() => holder.kill());
    holder.stdin.write("BEGIN IMMEDIATE; UPDATE tasks SET text = text WHERE id = 0;\n");
    await new Promise((resolve) => setTimeout(resolve, 300));
    await (await page.waitForSelector(`::-p-aria(Start tracking Wait for it)`)).click();
    // Released well within the app's five seconds of waiting on a lock.
    setTimeout(() => holder.stdin.end('COMMIT;\n'), 3000);
    await page.waitForSelector('[data-testid="active-task-bar"]');
    const pending = await page.waitForSelector('[data-testid="tracking-pending"]');
    assert.equal(await pending.evaluate((el) => el.textContent), 'Starting…');
    assert.equal(await page.$eval('[data-testid="active-task-bar"]', (bar) => bar.textContent.includes('ERROR')), false);
    await shoot(app, 'start-pending');
    await page.waitForSelector('[data-testid="tracking-pending"]', { hidden: true, timeout: 20000 });
    await waitForDb(app.database, 'select active_task_id from sprints where id = 1', String(task.id));
    assert.match(await page.$eval('[data-testid="active-task-bar"]', (bar) => bar.textContent), /Set a note\.\.\./);
  });
});

describe('the idle question when the window is out of sight', () => {
  test('the main window comes up over another window, and the tray says a question waits', async (t) => {
    const dir = mkdtempSync(path.join(tmpdir(), 'quenlark-idle-'));
    const idleFile = path.join(dir, 'idle-seconds');
    writeFileSync(idleFile, '0');
    const app = await started({ env: { QUENLARK_IDLE_SECONDS_FILE: idleFile, QUENLARK_TRAY_TEST_HOOK: '1' } });
    t.after(async () => {
      await app.stop();
      rmSync(dir, { recursive: true, force: true });
    });
    const page = app.main;
    const task = await createTask(app, 'Away task');
    await sqlite(app.database, `update sprints set active_task_id = ${task.id}, active_task_started_at = datetime('now', '-30 minutes') where id = 1`);
    await reload(app);
    await page.waitForSelector('[data-testid="active-task-bar"]');
    const main = await waitForWindow(app.pid, 'Quenlark');
    // The preferences window, opened over the main one.
    await bridgeCall(page, 'createWindow', ['preferences', '/preferences', 'Quenlark Preferences', 500, 600, false]);
    const other = await waitForWindow(app.pid, 'Quenlark Preferences');
    // The newly mapped preferences window lies over the main one; the order of the two in the
    // root's list of windows tells which is on top.
    const stackedOver = await stackingOf(other.id, main.id);

    writeFileSync(idleFile, '660');
    await waitUntil('the idle report', async () => (await events(page)).some((e) => e.name === 'session:idle' && e.payload.idleSeconds === 660));
    writeFileSync(idleFile, '1');
    await page.waitForSelector('[data-testid="idle-dialog"]');
    await waitUntil('the main window on top', async () => (await stackingOf(other.id, main.id)) === -stackedOver);

    const trayMenu = async (check) =>
      waitUntil('the tray menu', async () => {
        await bridgeCall(page, 'emitEvent', ['test:tray', JSON.stringify({ item: 'refresh' })], { answered: false });
        const last = (await events(page)).filter((e) => e.name === 'test:tray-menu').at(-1)?.payload;
        return last && check(last) ? last : null;
      }, { interval: 300 });
    const asking = await trayMenu((menu) => menu.items.some((i) => i.id === 'question'));
    assert.equal(asking.items[0].text, 'A question waits: you were away while tracking');
    assert.match(asking.tooltip, /question waits/);
    await (await page.waitForSelector('::-p-aria(Keep the time)')).click();
    const answered = await trayMenu((menu) => !menu.items.some((i) => i.id === 'question'));
    assert.doesNotMatch(answered.tooltip, /question/);
  });
});

describe('the tray', () => {
  test('a first click near the screen\'s corner opens the whole menu on screen; the icon and tooltip show the running task; Show Quenlark', async (t) => {
    const app = await started({ env: { QUENLARK_TRAY_TEST_HOOK: '1' } });
    t.after(() => app.stop());
    const page = app.main;
    const task = await createTask(app, 'Write the release notes');
    await sqlite(app.database, `update sprints set active_task_id = ${task.id}, active_task_started_at = datetime('now', '-65 minutes') where id = 1`);
    await reload(app);
    await page.waitForSelector('[data-testid="active-task-bar"]');
    const hook = (body) => bridgeCall(page, 'emitEvent', ['test:tray', JSON.stringify(body)], { answered: false });
    const lastEvent = async (name) => (await events(page)).filter((e) => e.name === name).at(-1)?.payload;

    // The first left click, at the bottom right corner where a tray sits.
    await waitUntil('the tray', async () => {
      await hook({ item: 'refresh' });
      return lastEvent('test:tray-menu');
    }, { interval: 300 });
    await hook({ item: 'click', x: 1270, y: 1015 });
    const popup = await waitUntil('the menu to open', () => lastEvent('test:tray-popup'));
    assert.ok(popup.items >= 5, `filled before it opened: ${popup.items} items`);
    assert.ok(popup.x >= 0 && popup.y >= 0, JSON.stringify(popup));
    assert.ok(popup.x + popup.width <= popup.screenWidth && popup.y + popup.height <= popup.screenHeight, JSON.stringify(popup));
    if (folder) await sh('import', ['-window', 'root', path.join(folder, 'tray-menu.png')]);
    await key('Escape');

    const menu = await lastEvent('test:tray-menu');
    assert.equal(menu.running, true);
    assert.equal(menu.tooltip, 'Quenlark: tracking Write the release notes (1h 5m)');
    assert.equal(menu.items[0].text, 'Show Quenlark');

    // Show Quenlark brings the main window up over another.
    const main = await waitForWindow(app.pid, 'Quenlark');
    await bridgeCall(page, 'createWindow', ['preferences', '/preferences', 'Quenlark Preferences', 500, 600, false]);
    const other = await waitForWindow(app.pid, 'Quenlark Preferences');
    const stackedOver = await stackingOf(other.id, main.id);
    await hook({ item: 'show' });
    await waitUntil('the main window on top', async () => (await stackingOf(other.id, main.id)) === -stackedOver);

    await hook({ item: 'stop' });
    const stopped = await waitUntil('the stopped menu', async () => {
      await hook({ item: 'refresh' });
      const last = await lastEvent('test:tray-menu');
      return last && !last.running ? last : null;
    }, { interval: 300 });
    assert.equal(stopped.tooltip, 'Quenlark: not tracking');
  });
});
