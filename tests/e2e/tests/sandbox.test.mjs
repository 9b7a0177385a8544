// The pages' sandbox: nothing but the application's own origin is reachable, no window.open,
// and a window never navigates off its page (it would lose its bridge).

import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { App } from '../lib/app.mjs';
import { bridgeCall, installProbe, invoke } from '../lib/probe.mjs';

async function pageTargets(app) {
  return (await app.browser.targets()).filter((t) => t.type() === 'page').length;
}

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

  test('window.open makes no page, whatever it asks for', async (t) => {
    const app = await App.start();
    t.after(() => app.stop());
    const before = await pageTargets(app);
    const answers = await app.main.evaluate(() => {
      const results = [];
      for (let i = 0; i < 20; i++) {
        for (const url of ['', 'about:blank', 'data:text/html,<p>x</p>', '/report']) results.push(window.open(url) === null);
      }
      return results;
    });
    assert.ok(answers.every(Boolean), 'window.open answers null');
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await pageTargets(app), before);
  });

  for (const [name, script] of [
    ['about:blank', () => (location.href = 'about:blank')],
    ['location.replace(about:blank)', () => location.replace('about:blank')],
    ['a data: address', () => (location.href = 'data:text/html,<p>x</p>')],
  ]) {
    test(`navigating the main window to ${name} is refused and its bridge still answers`, async (t) => {
      const app = await App.start();
      t.after(() => app.stop());
      await app.main.evaluate(() => (window.stillHere = true));
      await app.main.evaluate(script);
      await new Promise((resolve) => setTimeout(resolve, 1000));
      assert.equal(app.main.url(), 'quenlark://app/index.html');
      assert.equal(await app.main.evaluate(() => window.stillHere === true), true);
      await installProbe(app.main);
      const latest = await invoke(app.main, 'js_get_latest_sprint');
      assert.equal(latest.ok, true, latest.error);
    });
  }
});
