// A web notification from a page reaches the desktop's notification service.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { test } from 'node:test';

import { App } from '../lib/app.mjs';
import { notificationCount, waitUntil } from '../lib/desktop.mjs';

test('a page notification is shown by the notification daemon as Quenlark', async (t) => {
  const monitor = spawn('dbus-monitor', ['--session', "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let seen = '';
  monitor.stdout.setEncoding('utf8').on('data', (chunk) => (seen += chunk));
  t.after(() => monitor.kill());
  await waitUntil('dbus-monitor to listen', () => seen.length > 0 || new Promise((r) => setTimeout(() => r(true), 300)));

  const app = await App.start();
  t.after(() => app.stop());
  const before = await notificationCount();

  const permission = await app.main.evaluate(() => Notification.requestPermission());
  assert.equal(permission, 'granted');
  await app.main.evaluate(() => {
    new Notification('Time to stop tracking', { body: 'Lunch is at 12:10' });
  });

  await waitUntil('the daemon to show it', async () => (await notificationCount()) > before);
  await waitUntil('the Notify call', () => seen.includes('Time to stop tracking'));
  const call = seen.slice(seen.lastIndexOf('member=Notify'));
  assert.match(call, /string "Quenlark"/);
  assert.match(call, /string "Time to stop tracking"/);
  assert.match(call, /string "Lunch is at 12:10"/);
});
