// A web notification from a page reaches the desktop's notification service, its text shown as
// written.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { test } from 'node:test';

import { App } from '../lib/app.mjs';
import { notificationCount, waitUntil } from '../lib/desktop.mjs';

/**
 * Watches the session bus for Notify calls until the test ends; `seen()` is what it printed so
 * far. Resolves once the monitor listens, so no call made after it is missed.
 */
async function watchNotifyCalls(t) {
  const monitor = spawn('dbus-monitor', ['--session', "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let printed = '';
  monitor.stdout.setEncoding('utf8').on('data', (chunk) => (printed += chunk));
  t.after(() => monitor.kill());
  await waitUntil('dbus-monitor to listen', () => printed.length > 0 || new Promise((r) => setTimeout(() => r(true), 300)));
  return () => printed;
}

test('a page notification is shown by the notification daemon as Quenlark', async (t) => {
  const seen = await watchNotifyCalls(t);

  const app = await App.start();
  t.after(() => app.stop());
  const before = await notificationCount();

  const permission = await app.main.evaluate(() => Notification.requestPermission());
  assert.equal(permission, 'granted');
  await app.main.evaluate(() => {
    new Notification('Time to stop tracking', { body: 'Lunch is at 12:10' });
  });

  await waitUntil('the daemon to show it', async () => (await notificationCount()) > before);
  await waitUntil('the Notify call', () => seen().includes('Time to stop tracking'));
  const call = seen().slice(seen().lastIndexOf('member=Notify'));
  assert.match(call, /string "Quenlark"/);
  assert.match(call, /string "Time to stop tracking"/);
  assert.match(call, /string "Lunch is at 12:10"/);
});

test('markup in a notification body reaches the daemon escaped, shown as written', async (t) => {
  const seen = await watchNotifyCalls(t);

  const app = await App.start();
  t.after(() => app.stop());
  assert.equal(await app.main.evaluate(() => Notification.requestPermission()), 'granted');
  // body sent | body the daemon receives (dunst, as shipped and as configured here, reads the
  // body as markup and says so in its capabilities; its markup then draws the text as written)
  const cases = [
    ['<b>Bold</b> & <i>slanted</i>', '&lt;b&gt;Bold&lt;/b&gt; &amp; &lt;i&gt;slanted&lt;/i&gt;'],
    ['<a href=https://example.com>a link</a>', '&lt;a href=https://example.com&gt;a link&lt;/a&gt;'],
    ['<img src=file:///etc/hostname/>', '&lt;img src=file:///etc/hostname/&gt;'],
    ['Fish &amp; chips', 'Fish &amp;amp; chips'],
  ];
  for (const [index, [body, received]] of cases.entries()) {
    const title = `Markup case ${index}`;
    await app.main.evaluate((t2, b) => void new Notification(t2, { body: b }), title, body);
    await waitUntil(`the Notify call of ${title}`, () => seen().includes(title));
    const call = seen().slice(seen().lastIndexOf('member=Notify'));
    assert.ok(call.includes(`string "${received}"`), `${body}: ${call}`);
  }
});
