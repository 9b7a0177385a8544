// The pages' sandbox: nothing but the application's own origin is reachable, no window.open,
// and a window never navigates off its page (it would lose its bridge).

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { App } from '../lib/app.mjs';
import { waitUntil } from '../lib/desktop.mjs';
import { listedPages } from '../lib/page-session.mjs';
import { bridgeCall, installProbe, invoke } from '../lib/probe.mjs';

describe('page sandbox', () => {
  test('local files cannot be fetched, requested or run as script', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const secret = path.join(app.home, 'secret.txt');
    const script = path.join(app.home, 'run.js');
    writeFileSync(secret, 'secret');
    writeFileSync(script, 'window.fileScriptRan = true;');
    const secretUrl = pathToFileURL(secret).href;
    const scriptUrl = pathToFileURL(script).href;

    const fetched = await app.main.evaluate(
      (url) => fetch(url).then((r) => r.text()).then((text) => ({ read: text }), (e) => ({ refused: String(e) })),
      secretUrl,
    );
    assert.ok(fetched.refused, JSON.stringify(fetched));

    const requested = await app.main.evaluate(
      (url) =>
        new Promise((resolve) => {
          const request = new XMLHttpRequest();
          request.onload = () => resolve({ read: request.responseText });
          request.onerror = () => resolve({ refused: true });
          try {
            request.open('GET', url);
            request.send();
          } catch (e) {
            resolve({ refused: String(e) });
          }
        }),
      secretUrl,
    );
    assert.ok(requested.refused, JSON.stringify(requested));

    const ran = await app.main.evaluate(
      (url) =>
        new Promise((resolve) => {
          const element = document.createElement('script');
          element.src = url;
          element.onload = () => resolve(`loaded, ran: ${window.fileScriptRan === true}`);
          element.onerror = () => resolve('refused');
          document.head.appendChild(element);
        }),
      scriptUrl,
    );
    assert.equal(ran, 'refused');
    assert.equal(await app.main.evaluate(() => window.fileScriptRan === undefined), true);
  });

  test('every served page carries the policy and refuses inline script', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const policy = await app.main.evaluate(
      () => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute('content') ?? null,
    );
    assert.match(policy ?? '', /default-src 'self'/);
    assert.doesNotMatch(policy, /unsafe-inline|unsafe-eval/);
    const inline = await app.main.evaluate(
      () =>
        new Promise((resolve) => {
          document.addEventListener('securitypolicyviolation', (e) => resolve(`refused by ${e.violatedDirective}`), { once: true });
          const element = document.createElement('script');
          element.textContent = 'window.inlineRan = true';
          document.head.appendChild(element);
          setTimeout(() => resolve(window.inlineRan ? 'ran' : 'nothing'), 2000);
        }),
    );
    assert.match(inline, /^refused by script-src/);
  });

  test('the real pages load under the policy without a violation', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    // Windows for each page; each is then reloaded with a listener so its whole load is seen.
    for (const [label, page] of [['external', '/report'], ['preferences', '/preferences'], ['Task1', '/task?id=1']]) {
      const created = await bridgeCall(app.main, 'createWindow', [label, page, label, 450, 600, false]);
      assert.equal(created.ok, true, created.body);
    }
    const urls = ['quenlark://app/index.html', 'quenlark://app/report', 'quenlark://app/preferences', 'quenlark://app/task?id=1'];
    for (const url of urls) {
      const page = url === 'quenlark://app/index.html' ? app.main : await app.page(url);
      const violations = [];
      page.on('console', (message) => {
        if (/Content Security Policy/i.test(message.text())) violations.push(message.text());
      });
      await page.evaluateOnNewDocument(() => {
        window.__violations = [];
        document.addEventListener('securitypolicyviolation', (e) => window.__violations.push(`${e.violatedDirective} ${e.blockedURI}`));
      });
      await page.reload({ waitUntil: 'load' });
      await new Promise((resolve) => setTimeout(resolve, 1000)); // let the page render and call
      violations.push(...(await page.evaluate(() => window.__violations)));
      assert.deepEqual(violations, [], url);
      assert.ok((await page.evaluate(() => document.body.innerText.length)) > 0, `${url} shows something`);
    }
  });

  test('window.open answers null at once and makes no page, whatever it asks for', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    // Puppeteer's whole-browser session stays attached: it holds every new page at its start
    // until it attaches, so a page the engine began for window.open would leave the opener
    // answering nothing until that wait timed out.
    const before = await listedPages(app.port);
    const answers = await app.main.evaluate(() => {
      const opened = [];
      for (let i = 0; i < 25; i++) {
        for (const url of ['', 'about:blank', 'data:text/html,<p>x</p>', '/report']) opened.push(window.open(url));
      }
      return opened.map((w) => (w === null ? 'null' : 'a window'));
    });
    assert.deepEqual(answers, Array(100).fill('null'));
    const stillAnswering = await Promise.race([
      app.main.evaluate(() => location.href),
      new Promise((resolve) => setTimeout(() => resolve('no answer within 2 s'), 2000)),
    ]);
    assert.equal(stillAnswering, 'quenlark://app/index.html');
    assert.deepEqual(await listedPages(app.port), before);
    // The bridge still answers too.
    await installProbe(app.main);
    const sprints = await invoke(app.main, 'get_sprints');
    assert.ok(sprints.ok && Array.isArray(sprints.value), JSON.stringify(sprints));
  });

  test('window.open of the blank frames a page makes answers null at once and makes no page', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const before = await listedPages(app.port);
    // Each way a page can reach the window of a frame it made; none of these frames runs the
    // windows' own script.
    const answers = await app.main.evaluate(() => {
      const made = (setup) => {
        const frame = document.createElement('iframe');
        setup(frame);
        document.body.appendChild(frame);
        return frame;
      };
      const blank = made(() => {});
      const aboutBlank = made((f) => (f.src = 'about:blank'));
      const srcdoc = made((f) => (f.srcdoc = '<p>x</p>'));
      const nested = blank.contentDocument.body.appendChild(blank.contentDocument.createElement('iframe'));
      const windows = {
        'a frame without an address': blank.contentWindow,
        'about:blank': aboutBlank.contentWindow,
        'srcdoc': srcdoc.contentWindow,
        'window.frames[0]': window.frames[0],
        'a frame inside a blank frame': nested.contentWindow,
      };
      const opened = {};
      for (const [name, frameWindow] of Object.entries(windows)) {
        opened[name] = ['', 'about:blank', '/report', 'https://example.com/'].map((url) => {
          const w = frameWindow.open(url);
          return w === null || w === undefined ? 'null' : 'a window';
        });
      }
      return opened;
    });
    for (const [name, results] of Object.entries(answers)) assert.deepEqual(results, Array(4).fill('null'), name);
    const stillAnswering = await Promise.race([
      app.main.evaluate(() => location.href),
      new Promise((resolve) => setTimeout(() => resolve('no answer within 2 s'), 2000)),
    ]);
    assert.equal(stillAnswering, 'quenlark://app/index.html');
    assert.deepEqual(await listedPages(app.port), before);
  });

  // about:blank is committed by the engine without asking the shell: the window is taken back
  // to its page at once, a fresh document that reconnects to its bridge. The others are refused
  // before they happen, and the same document runs on.
  for (const [name, script, documentKept] of [
    ['about:blank', () => (location.href = 'about:blank'), false],
    ['about:blank through location.replace', () => location.replace('about:blank'), false],
    ['a data: address', () => (location.href = 'data:text/html,<p>x</p>'), true],
    ['a file: address', () => (location.href = 'file:///etc/hostname'), true],
  ]) {
    test(`navigating the main window to ${name} does not take it off its page or its bridge`, async (t) => {
      const app = await App.start();
      t.after(() => app.stop());
      await app.main.evaluate(() => (window.stillHere = true));
      await app.main.evaluate(script).catch(() => {}); // the document may go away under the call
      await new Promise((resolve) => setTimeout(resolve, 1000));
      await waitUntil('the main page back', async () =>
        app.main.url() === 'quenlark://app/index.html' && (await app.main.evaluate(() => document.readyState)) === 'complete');
      assert.equal(await app.main.evaluate(() => window.stillHere === true), documentKept);
      await installProbe(app.main);
      const latest = await invoke(app.main, 'js_get_latest_sprint');
      assert.equal(latest.ok, true, latest.error);
      assert.deepEqual(await listedPages(app.port), ['quenlark://app/index.html']);
    });
  }
});
