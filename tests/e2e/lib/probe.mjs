// A probe inside a page that speaks the web channel protocol next to the page's own client:
// it sees every event the shell delivers and can send its own bridge calls, whatever the page
// itself does. Its messages carry ids far above any the page uses and are kept from the page.

import assert from 'node:assert/strict';

const PROBE_IDS = 900000000;

function probeSource(firstId) {
  const transport = window.qt && window.qt.webChannelTransport;
  if (!transport) throw new Error('no web channel transport in this page');
  if (window.__probe) return true;
  const probe = {
    events: [],
    replies: {},
    answeredAt: {}, // epoch milliseconds at which each reply reached the page
    responses: {},
    nextId: firstId,
    methods: null,
  };
  window.__probe = probe;
  let pageHandler = transport.onmessage;
  const dispatch = (message) => {
    const data = typeof message.data === 'string' ? JSON.parse(message.data) : message.data;
    if (data.type === 10 && data.id >= firstId) {
      probe.responses[data.id] = data.data;
      return; // an answer to the probe, not to the page
    }
    if (data.type === 1 && data.object === 'bridge' && Array.isArray(data.args)) {
      if (data.args.length === 2) probe.events.push({ name: data.args[0], payload: JSON.parse(data.args[1]) });
      // A reply carries the call id, ok, the body and the kind of a refusal (not read here).
      if (data.args.length === 4 && data.args[0] >= firstId) {
        probe.replies[data.args[0]] = { ok: data.args[1], body: data.args[2] };
        probe.answeredAt[data.args[0]] = performance.timeOrigin + performance.now();
      }
    }
    if (pageHandler) pageHandler.call(transport, message);
  };
  // The page may connect its own channel later, which sets onmessage: that handler is kept
  // behind the probe instead of replacing it.
  Object.defineProperty(transport, 'onmessage', {
    configurable: true,
    get: () => dispatch,
    set: (handler) => {
      pageHandler = handler;
    },
  });
  probe.send = (message) => {
    const id = probe.nextId++;
    transport.send(JSON.stringify({ ...message, id }));
    return id;
  };
  // Learn the bridge's method numbers, as any channel client does first.
  const init = probe.send({ type: 3 });
  probe.ready = new Promise((resolve, reject) => {
    const deadline = Date.now() + 20000;
    const poll = () => {
      const objects = probe.responses[init];
      if (!objects && Date.now() > deadline) return reject(new Error('the web channel did not answer'));
      if (!objects) return setTimeout(poll, 10);
      probe.methods = Object.fromEntries(objects.bridge.methods);
      resolve(true);
    };
    poll();
  });
  return true;
}

export async function installProbe(page) {
  await page.evaluate(probeSource, PROBE_IDS);
  await page.evaluate(() => window.__probe.ready);
}

/** Calls a bridge slot; answers its reply {ok, body} (calls without a reply answer null). */
export async function bridgeCall(page, method, args, { answered = true } = {}) {
  return page.evaluate(
    async (method, args, answered) => {
      const probe = window.__probe;
      const callId = probe.nextId++;
      probe.send({ type: 6, object: 'bridge', method: probe.methods[method], args: answered ? [callId, ...args] : args });
      if (!answered) return null;
      const deadline = Date.now() + 20000;
      while (!probe.replies[callId]) {
        if (Date.now() > deadline) throw new Error(`no reply to ${method} within 20 s`);
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
      return probe.replies[callId];
    },
    method,
    args,
    answered,
  );
}

/** A page command: answers {ok, value} or {ok: false, error}. */
export async function invoke(page, command, args = {}) {
  const reply = await bridgeCall(page, 'invoke', [command, JSON.stringify(args)]);
  return reply.ok ? { ok: true, value: JSON.parse(reply.body) } : { ok: false, error: reply.body };
}

export async function events(page) {
  return page.evaluate(() => window.__probe.events);
}

export async function waitForEvent(page, name, { timeout = 20000 } = {}) {
  return page.waitForFunction((name) => window.__probe.events.find((e) => e.name === name), { timeout, polling: 50 }, name)
    .then((handle) => handle.jsonValue());
}

/**
 * Seeds a task through the page's own commands: a top-level one, or a sub-task of `parentId`,
 * then written with `fields` (its text, estimate, ...). Answers the task as written.
 */
export async function createTask(page, sprintId, fields = {}, parentId = null) {
  const created = parentId
    ? await invoke(page, 'js_create_sub_task', { selectedSprintId: sprintId, parentId })
    : await invoke(page, 'js_create_task', { selectedSprintId: sprintId });
  assert.equal(created.ok, true, created.error);
  const task = { ...created.value, ...fields };
  await invoke(page, 'js_update_task', { task });
  return task;
}
