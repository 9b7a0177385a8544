// A DevTools session on one page alone. Puppeteer's session on the whole browser holds every new
// window at its start until it attaches; a window the engine begins and the application never
// adopts (a target=_blank link; window.open answers null before the engine is asked) then
// leaves its opener waiting. A page session has no such hold.

import WebSocket from 'ws';

export class PageSession {
  /** Opens a session on the page whose address is `url`, at the DevTools endpoint on `port`. */
  static async open(port, url) {
    const pages = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
    const page = pages.find((p) => p.type === 'page' && p.url === url);
    if (!page) throw new Error(`no page at ${url}`);
    const socket = new WebSocket(page.webSocketDebuggerUrl);
    await new Promise((resolve, reject) => {
      socket.once('open', resolve);
      socket.once('error', reject);
    });
    return new PageSession(socket);
  }

  constructor(socket) {
    this.socket = socket;
    this.nextId = 1;
    this.pending = new Map();
    socket.on('message', (data) => {
      const message = JSON.parse(data.toString());
      const call = this.pending.get(message.id);
      if (!call) return;
      this.pending.delete(message.id);
      if (message.error) call.reject(new Error(message.error.message));
      else call.resolve(message.result);
    });
  }

  send(method, params = {}) {
    const id = this.nextId++;
    this.socket.send(JSON.stringify({ id, method, params }));
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      setTimeout(() => this.pending.delete(id) && reject(new Error(`${method} got no answer within 10 s`)), 10000);
    });
  }

  /** Evaluates an expression in the page; answers its value. */
  async evaluate(expression) {
    const { result, exceptionDetails } = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (exceptionDetails) throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    return result.value;
  }

  close() {
    this.socket.close();
  }
}

/** The pages the DevTools endpoint lists, by address. */
export async function listedPages(port) {
  return (await (await fetch(`http://127.0.0.1:${port}/json/list`)).json()).filter((p) => p.type === 'page').map((p) => p.url);
}
