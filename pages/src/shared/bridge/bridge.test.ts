import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeBridge, installFakeChannel } from '../../test/fakeBridge';
import * as bridgeModule from './bridge';
import { createBridgeClient, qwebchannelConnector, type BridgeClient } from './bridge';
import { CommandError } from './commandError';

/** Lets pending promise callbacks and zero-delay timers run. */
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function connectedClient(fake = new FakeBridge()): { fake: FakeBridge; client: BridgeClient } {
  return { fake, client: createBridgeClient(() => Promise.resolve(fake)) };
}

/** The call id the client gave to the n-th call of a slot. */
function callId(fake: FakeBridge, slot: string, n = 0): number {
  return fake.callsTo(slot)[n][0] as number;
}

describe('commands', () => {
  it('sends each call with its own id, the command and its arguments as JSON', async () => {
    const { fake, client } = connectedClient();
    void client.invoke('get_sprint', { sprintId: 3 });
    void client.invoke('js_get_latest_sprint');
    void client.invoke('js_update_task', { task: { id: 1, children: [] } });
    await settle();

    const calls = fake.callsTo('invoke');
    expect(calls.map(([, command, argsJson]) => [command, argsJson])).toEqual([
      ['get_sprint', '{"sprintId":3}'],
      // a command without arguments still gets an (empty) argument object
      ['js_get_latest_sprint', '{}'],
      ['js_update_task', '{"task":{"id":1,"children":[]}}'],
    ]);
    const ids = calls.map(([id]) => id as number);
    expect(ids.every(Number.isInteger)).toBe(true);
    expect(new Set(ids).size).toBe(3);
  });

  it('settles each promise by its call id, whatever order the replies come in', async () => {
    const { fake, client } = connectedClient();
    const first = client.invoke('get_sprint', { sprintId: 1 });
    const second = client.invoke('get_sprint', { sprintId: 2 });
    const third = client.invoke('get_sprint', { sprintId: 999 });
    await settle();

    fake.answer(callId(fake, 'invoke', 2), { error: 'Error getting sprint: no row', kind: 'not_found' });
    fake.answer(callId(fake, 'invoke', 1), { value: { id: 2 } });
    fake.answer(callId(fake, 'invoke', 0), { value: { id: 1 } });

    await expect(first).resolves.toEqual({ id: 1 });
    await expect(second).resolves.toEqual({ id: 2 });
    // the rejection carries the shell's text whole and the kind beside it
    await expect(third).rejects.toEqual(new CommandError('not_found', 'Error getting sprint: no row'));
    await expect(third).rejects.toMatchObject({ kind: 'not_found', message: 'Error getting sprint: no row' });
  });

  it.each([
    ['busy', 'busy'],
    ['bad_request', 'bad_request'],
    ['invalid', 'invalid'],
    ['conflict', 'conflict'],
    ['not_found', 'not_found'],
    ['database', 'database'],
    // a shell that names no kind, or one unknown here, failed in some other way
    ['', 'database'],
    ['locked', 'database'],
  ])('rejects a refusal of kind %j as a CommandError of kind %j', async (sent, kind) => {
    const { fake, client } = connectedClient();
    const result = client.invoke('js_update_task', { task: {} });
    await settle();
    fake.reply.fire(callId(fake, 'invoke'), false, 'Rawr: database is locked', sent);
    await expect(result).rejects.toBeInstanceOf(CommandError);
    await expect(result).rejects.toMatchObject({ kind, message: 'Rawr: database is locked' });
  });

  it.each([
    ['an array', '[{"id":1},null]', [{ id: 1 }, null]],
    ['null', 'null', null],
    ['an empty body', '', null],
    ['a string', '"darwin"', 'darwin'],
  ])('resolves a reply carrying %s with the parsed value', async (_case, body, expected) => {
    const { fake, client } = connectedClient();
    const result = client.invoke('anything');
    await settle();
    fake.reply.fire(callId(fake, 'invoke'), true, body, '');
    await expect(result).resolves.toEqual(expected);
  });

  it('rejects an ok reply whose body is not JSON', async () => {
    const { fake, client } = connectedClient();
    const result = client.invoke('get_sprints');
    await settle();
    fake.reply.fire(callId(fake, 'invoke'), true, '{"id": 1', '');
    await expect(result).rejects.toMatchObject({ kind: 'bad_request', message: expect.stringMatching(/^malformed reply/) });
  });

  it('ignores replies to unknown or already answered calls', async () => {
    const { fake, client } = connectedClient();
    const result = client.invoke('get_sprint', { sprintId: 1 });
    await settle();
    const id = callId(fake, 'invoke');
    fake.reply.fire(id + 100, true, '{"id":100}', '');
    fake.answer(id, { value: { id: 1 } });
    fake.answer(id, { error: 'too late' });
    await expect(result).resolves.toEqual({ id: 1 });
  });

  it('connects once, whether early or at the first call, and listens to each signal once', async () => {
    const connect = vi.fn(() => Promise.resolve(fake));
    const fake = new FakeBridge();
    const client = createBridgeClient(connect);
    await client.connect();
    await Promise.all([client.listen('a', () => {}), client.listen('b', () => {})]);
    void client.invoke('x');
    void client.store.get('.settings.dat', 'settings');
    await settle();
    expect(connect).toHaveBeenCalledTimes(1);
    expect(fake.reply.listeners.size).toBe(1);
    expect(fake.event.listeners.size).toBe(1);
  });

  it('rejects calls while the channel cannot be reached, and tries again on the next call', async () => {
    const fake = new FakeBridge((slot) => (slot === 'invoke' ? { value: 42 } : undefined));
    const connect = vi
      .fn<() => Promise<FakeBridge>>()
      .mockRejectedValueOnce('transport closed')
      .mockResolvedValue(fake);
    const client = createBridgeClient(connect);

    await expect(client.invoke('x')).rejects.toEqual(new CommandError('unavailable', 'transport closed'));
    await expect(client.listen('a', () => {})).resolves.toBeTypeOf('function');
    await expect(client.invoke('x')).resolves.toBe(42);
  });
});

describe('events', () => {
  it('hands each listener of the event the parsed payload, and no one else', async () => {
    const { fake, client } = connectedClient();
    const onLoad = vi.fn();
    const alsoOnLoad = vi.fn();
    const onNew = vi.fn();
    await client.listen('sprint:load', onLoad);
    await client.listen('sprint:load', alsoOnLoad);
    await client.listen('task:new', onNew);

    fake.deliver('sprint:load', { sprintId: 12 });
    fake.event.fire('task:new', 'null');
    fake.deliver('task:find', null);

    expect(onLoad).toHaveBeenCalledExactlyOnceWith({ sprintId: 12 });
    expect(alsoOnLoad).toHaveBeenCalledExactlyOnceWith({ sprintId: 12 });
    expect(onNew).toHaveBeenCalledExactlyOnceWith(null);
  });

  it('stops one subscription on unlisten and leaves the others', async () => {
    const { fake, client } = connectedClient();
    const handler = vi.fn();
    const other = vi.fn();
    // the same function subscribed twice counts as two subscriptions
    const unlistenFirst = await client.listen('app:reload', handler);
    await client.listen('app:reload', handler);
    await client.listen('app:reload', other);

    unlistenFirst();
    unlistenFirst(); // a second call changes nothing
    fake.deliver('app:reload', null);

    expect(handler).toHaveBeenCalledTimes(1);
    expect(other).toHaveBeenCalledTimes(1);
  });

  it('keeps delivering to the other listeners when one throws', async () => {
    const { fake, client } = connectedClient();
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const after = vi.fn();
    await client.listen('task:find', () => {
      throw new Error('broken listener');
    });
    await client.listen('task:find', after);

    fake.deliver('task:find', null);

    expect(after).toHaveBeenCalledTimes(1);
    expect(consoleError).toHaveBeenCalled();
  });

  it('lets a listener unsubscribe itself while the event is being delivered', async () => {
    const { fake, client } = connectedClient();
    const later = vi.fn();
    const unlisten = await client.listen('time-entries:update', () => unlisten());
    await client.listen('time-entries:update', later);

    fake.deliver('time-entries:update', 1);
    fake.deliver('time-entries:update', 2);

    expect(later.mock.calls).toEqual([[1], [2]]);
  });

  it.each([
    ['an object', { sprintId: 4 }, '{"sprintId":4}'],
    ['null', null, 'null'],
    ['no payload', undefined, 'null'],
  ])('emits %s as JSON text', async (_case, payload, payloadJson) => {
    const { fake, client } = connectedClient();
    await client.emit('sprint:load', payload);
    expect(fake.callsTo('emitEvent')).toEqual([['sprint:load', payloadJson]]);
  });
});

describe('key-value store', () => {
  it('reads a key and answers its value, or null when the key is absent', async () => {
    const stored: Record<string, unknown> = { settings: { accent: 'pink' } };
    const fake = new FakeBridge((slot, args) =>
      slot === 'storeGet' ? { value: stored[args[1] as string] ?? null } : undefined,
    );
    const { client } = connectedClient(fake);

    await expect(client.store.get('.settings.dat', 'settings')).resolves.toEqual({ accent: 'pink' });
    await expect(client.store.get('.settings.dat', 'missing')).resolves.toBeNull();
    expect(fake.callsTo('storeGet').map(([, file, key]) => [file, key])).toEqual([
      ['.settings.dat', 'settings'],
      ['.settings.dat', 'missing'],
    ]);
  });

  it('writes a value as JSON and saves the file on request', async () => {
    const fake = new FakeBridge((slot) => (slot.startsWith('store') ? { value: null } : undefined));
    const { client } = connectedClient(fake);
    const settings = { showAnimations: false, accent: 'green' };

    await expect(client.store.set('.settings.dat', 'settings', settings)).resolves.toBeUndefined();
    await expect(client.store.save('.settings.dat')).resolves.toBeUndefined();

    const [[, file, key, valueJson]] = fake.callsTo('storeSet');
    expect([file, key]).toEqual(['.settings.dat', 'settings']);
    expect(valueJson).toBe('{"showAnimations":false,"accent":"green"}');
    expect(fake.callsTo('storeSave').map(([, f]) => f)).toEqual(['.settings.dat']);
  });

  it('passes a failed store operation on as a rejection', async () => {
    const fake = new FakeBridge((slot) => (slot === 'storeSave' ? { error: 'disk full' } : undefined));
    const { client } = connectedClient(fake);
    await expect(client.store.save('.settings.dat')).rejects.toMatchObject({ kind: 'database', message: 'disk full' });
  });
});

describe('dialogs, windows and platform', () => {
  it.each([
    ['OK', true],
    ['Cancel', false],
  ])('confirm answers %s as %s', async (_button, answer) => {
    const fake = new FakeBridge((slot) => (slot === 'confirm' ? { value: answer } : undefined));
    const { client } = connectedClient(fake);
    await expect(client.confirm('Delete it?')).resolves.toBe(answer);
  });

  it.each([
    ['defaults', {}, ['Quenlark', 'Sure?', 'Ok', 'Cancel']],
    [
      'given title and labels',
      { title: 'Import', okLabel: 'Yes', cancelLabel: 'No' },
      ['Import', 'Sure?', 'Yes', 'No'],
    ],
  ])('confirm sends title, message and button labels (%s)', async (_case, options, expected) => {
    const fake = new FakeBridge((slot) => (slot === 'confirm' ? { value: true } : undefined));
    const { client } = connectedClient(fake);
    await client.confirm('Sure?', options);
    expect(fake.callsTo('confirm')[0].slice(1)).toEqual(expected);
  });

  it('message resolves once the dialog is dismissed', async () => {
    const { fake, client } = connectedClient();
    let dismissed = false;
    const shown = client.message('Saved', { title: 'Report' }).then(() => {
      dismissed = true;
    });
    await settle();
    expect(fake.callsTo('message')[0].slice(1)).toEqual(['Report', 'Saved']);
    expect(dismissed).toBe(false);

    fake.answer(callId(fake, 'message'), { value: null });
    await shown;
    expect(dismissed).toBe(true);
  });

  it.each([
    [
      'a url',
      { label: 'Task7', url: '/task?id=7', title: 'Write tests', width: 450, height: 600, center: true },
      ['Task7', '/task?id=7', 'Write tests', 450, 600, true],
    ],
    ['a page and defaults', { label: 'external', page: '/report' }, ['external', '/report', 'Quenlark', 0, 0, false]],
  ])('createWindow sends the window description given %s', async (_case, options, expected) => {
    const fake = new FakeBridge((slot) => (slot === 'createWindow' ? { value: null } : undefined));
    const { client } = connectedClient(fake);
    await client.createWindow(options);
    expect(fake.callsTo('createWindow')[0].slice(1)).toEqual(expected);
  });

  it('createWindow rejects with the shell text when the label is in use', async () => {
    const fake = new FakeBridge((slot) =>
      slot === 'createWindow' ? { error: 'a window labelled "Task7" is already open', kind: 'conflict' } : undefined,
    );
    const { client } = connectedClient(fake);
    await expect(client.createWindow({ label: 'Task7', url: '/task?id=7' })).rejects.toMatchObject({
      kind: 'conflict',
      message: 'a window labelled "Task7" is already open',
    });
  });

  it('platform answers the name the shell gives', async () => {
    const fake = new FakeBridge((slot) => (slot === 'platform' ? { value: 'linux' } : undefined));
    const { client } = connectedClient(fake);
    await expect(client.platform()).resolves.toBe('linux');
  });
});

describe('drag regions', () => {
  let fake: FakeBridge;
  let client: BridgeClient;
  let uninstall: () => void;

  beforeEach(async () => {
    ({ fake, client } = connectedClient());
    await client.listen('warm-up', () => {}); // be connected before the first press
    document.body.innerHTML = `
      <header data-drag-region id="region">
        <span id="title">Sprint #3</span>
        <button id="button"><svg id="icon"></svg></button>
        <input id="input" />
        <a href="#" id="link">Report</a>
        <select id="select"><option>1</option></select>
        <textarea id="textarea"></textarea>
        <div contenteditable="true" id="editable">note</div>
      </header>
      <button id="outside-button">outside</button>
      <main id="outside">content</main>
    `;
    uninstall = client.installDragRegions(document);
  });

  afterEach(() => {
    uninstall();
    document.body.innerHTML = '';
  });

  const press = (id: string, button = 0) =>
    document.getElementById(id)!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button }));

  it.each([
    ['the region itself', 'region', 0, 1],
    ['text inside the region', 'title', 0, 1],
    ['a button inside the region', 'button', 0, 0],
    ['an icon inside a button', 'icon', 0, 0],
    ['an input', 'input', 0, 0],
    ['a link', 'link', 0, 0],
    ['a select', 'select', 0, 0],
    ['a textarea', 'textarea', 0, 0],
    ['editable text', 'editable', 0, 0],
    ['the region with the secondary button', 'region', 2, 0],
    ['the region with the middle button', 'title', 1, 0],
    ['an element outside any region', 'outside', 0, 0],
  ])('a press on %s moves the window %i time(s)', (_case, id, button, moves) => {
    press(id, button);
    expect(fake.callsTo('startDragging')).toHaveLength(moves);
  });

  it('stops moving the window once removed', () => {
    uninstall();
    press('region');
    expect(fake.callsTo('startDragging')).toHaveLength(0);
  });

  it('moves the window once the channel is up when pressed before that', async () => {
    uninstall();
    const late = new FakeBridge();
    const lateClient = createBridgeClient(() => Promise.resolve(late));
    uninstall = lateClient.installDragRegions(document);
    press('title');
    await settle();
    expect(late.callsTo('startDragging')).toHaveLength(1);
  });
});

describe('connecting through Qt WebChannel', () => {
  it('hands over the channel object named "bridge"', async () => {
    const bridge = new FakeBridge();
    let transportSeen: unknown;
    const transport = { send() {} };
    const connect = qwebchannelConnector({
      qt: { webChannelTransport: transport },
      QWebChannel: class {
        constructor(t: unknown, ready: (channel: { objects: Record<string, unknown> }) => void) {
          transportSeen = t;
          ready({ objects: { bridge, other: {} } });
        }
      },
    });
    await expect(connect()).resolves.toBe(bridge);
    expect(transportSeen).toBe(transport);
  });

  it.each([
    ['no QWebChannel', { qt: { webChannelTransport: {} } }],
    ['no transport', { QWebChannel: class {} }],
  ])('rejects when the window has %s', async (_case, scope) => {
    await expect(qwebchannelConnector(scope as never)()).rejects.toMatch(/not running inside Quenlark/);
  });

  it('rejects when the channel has no bridge object', async () => {
    const connect = qwebchannelConnector({
      qt: { webChannelTransport: {} },
      QWebChannel: class {
        constructor(_t: unknown, ready: (channel: { objects: Record<string, unknown> }) => void) {
          ready({ objects: {} });
        }
      },
    });
    await expect(connect()).rejects.toMatch(/no "bridge" object/);
  });

  it('serves the module-level functions from the globals the shell injects', async () => {
    const fake = new FakeBridge((slot, args) => {
      if (slot === 'invoke') return { value: { command: args[0] } };
      if (slot === 'storeGet') return { value: 'stored' };
      if (slot === 'platform') return { value: 'darwin' };
      return undefined;
    });
    const uninstall = installFakeChannel(fake);
    try {
      const received = vi.fn();
      await bridgeModule.listen('task:new', received);
      await expect(bridgeModule.invoke('get_sprints')).resolves.toEqual({ command: 'get_sprints' });
      await expect(bridgeModule.store.get('.settings.dat', 'settings')).resolves.toBe('stored');
      await expect(bridgeModule.platform()).resolves.toBe('darwin');
      await bridgeModule.emit('task:new', null);
      fake.deliver('task:new', null);
      expect(received).toHaveBeenCalledWith(null);
      expect(fake.callsTo('emitEvent')).toEqual([['task:new', 'null']]);
    } finally {
      uninstall();
    }
  });
});
