// What the desktop's screen readers read from the app's own Qt windows (dialogs, message boxes):
// the AT-SPI tree on the session's accessibility bus, read with busctl. The app must be started
// with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (`ACCESSIBLE_ENV`), as there is no screen reader here
// to switch accessibility on.

import { sh } from './desktop.mjs';

export const ACCESSIBLE_ENV = { QT_LINUX_ACCESSIBILITY_ALWAYS_ON: '1' };

async function busAddress() {
  const reply = JSON.parse(
    await sh('busctl', ['--user', '--json=short', 'call', 'org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus', 'GetAddress']),
  );
  return reply.data[0];
}

async function a11y(address, args) {
  return JSON.parse(await sh('busctl', [`--address=${address}`, '--json=short', ...args]));
}

const nameOf = async (address, [bus, path]) =>
  (await a11y(address, ['get-property', bus, path, 'org.a11y.atspi.Accessible', 'Name'])).data;
const childrenOf = async (address, [bus, path]) =>
  (await a11y(address, ['call', bus, path, 'org.a11y.atspi.Accessible', 'GetChildren'])).data[0];

/**
 * The names of every accessible object in the app's top-level window named `title`, in tree
 * order (a message box: its title, its text, its informative text, its buttons). Empty when no
 * such window is exposed.
 */
export async function accessibleTexts(title) {
  const address = await busAddress();
  const names = (await a11y(address, ['call', 'org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'ListNames'])).data[0];
  for (const bus of names.filter((name) => name.startsWith(':'))) {
    const apps = await childrenOf(address, [bus, '/org/a11y/atspi/accessible/root']).catch(() => []);
    for (const window of apps) {
      if ((await nameOf(address, window).catch(() => '')) !== title) continue;
      const texts = [];
      const walk = async (node) => {
        texts.push(await nameOf(address, node));
        for (const child of await childrenOf(address, node)) await walk(child);
      };
      await walk(window);
      return texts;
    }
  }
  return [];
}
