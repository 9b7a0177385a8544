// A minimal bridge client for the shell tests, loaded as a classic script so it runs where an
// inline script would (inline scripts are refused by the pages' security policy).
// Every answer lands in `results[key]`, every event in `events`, so the test can poll for them
// with runJavaScript.
window.results = {};
window.events = [];
const pending = new Map();
let nextId = 1;
window.ready = new Promise((resolve) => {
  new QWebChannel(qt.webChannelTransport, (channel) => {
    const bridge = channel.objects.bridge;
    bridge.reply.connect((id, ok, body, kind) => {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (ok) call.resolve(JSON.parse(body)); else call.reject({ text: body, kind });
    });
    bridge.event.connect((name, payload) => window.events.push([name, JSON.parse(payload)]));
    window.bridge = bridge;
    resolve(bridge);
  });
});
window.call = (method, ...args) => window.ready.then((bridge) => new Promise((resolve, reject) => {
  const id = nextId++;
  pending.set(id, { resolve, reject });
  bridge[method](id, ...args);
}));
window.record = (key, promise) => promise.then(
  (value) => { window.results[key] = { ok: true, value }; },
  (error) => { window.results[key] = { ok: false, error: String(error.text), kind: error.kind }; });
