// Starts the real quenlark binary with its own home folder and database and attaches puppeteer
// to its DevTools endpoint.

import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

import { waitUntil } from './desktop.mjs';
import { installProbe } from './probe.mjs';

export const binary = process.env.QUENLARK_BIN;
if (!binary) throw new Error('QUENLARK_BIN names the quenlark binary under test (tests/e2e/run.sh sets it)');

// The data folder's name: the application's identifier.
export const IDENTIFIER = 'com.quenlark.desktop';

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Whatever happens to a test, no app outlives the test file.
const running = new Set();
process.on('exit', () => {
  for (const child of running) child.kill('SIGKILL');
});

export class App {
  /**
   * @param {object} options
   * @param {boolean} [options.databaseUrl=true] false: no DATABASE_URL, the database goes to
   *   the data folder under HOME
   * @param {(home: string, dataDir: string) => void} [options.seed] writes files before the start
   * @param {Record<string, string>} [options.env] more environment (test hooks of the shell)
   */
  static async start({ databaseUrl = true, seed, env: extra = {} } = {}) {
    const home = mkdtempSync(path.join(tmpdir(), 'quenlark-e2e-'));
    if (seed) {
      const dataDir = path.join(home, '.local/share', IDENTIFIER);
      mkdirSync(dataDir, { recursive: true });
      seed(home, dataDir);
    }
    const runtime = path.join(home, 'run');
    mkdirSync(runtime, { mode: 0o700 });
    const port = await freePort();
    const env = {
      PATH: process.env.PATH,
      DISPLAY: process.env.DISPLAY,
      DBUS_SESSION_BUS_ADDRESS: process.env.DBUS_SESSION_BUS_ADDRESS ?? '',
      LANG: 'C.UTF-8',
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      QTWEBENGINE_DISABLE_SANDBOX: '1', // Chromium's sandbox refuses to run as root
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      ...extra,
    };
    const database = databaseUrl ? path.join(home, 'test.db') : path.join(home, '.local/share', IDENTIFIER, 'data.db');
    if (databaseUrl) env.DATABASE_URL = database;

    // Started in its home: a .env file further up must not redirect the database.
    const child = spawn(binary, [], { cwd: home, env, stdio: ['ignore', 'pipe', 'pipe'] });
    running.add(child);
    child.on('exit', () => running.delete(child));
    const app = new App(child, home, database, port);
    try {
      await app.#attach();
    } catch (error) {
      await app.stop();
      throw new Error(`${error.message}\n--- stderr of quenlark ---\n${app.stderr}`);
    }
    return app;
  }

  constructor(child, home, database, port) {
    this.child = child;
    this.home = home;
    this.database = database;
    this.port = port;
    this.stdout = '';
    this.stderr = '';
    this.exit = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
    this.exited = null;
    this.exit.then((status) => (this.exited = status));
    child.stdout.setEncoding('utf8').on('data', (chunk) => (this.stdout += chunk));
    child.stderr.setEncoding('utf8').on('data', (chunk) => (this.stderr += chunk));
  }

  get pid() {
    return this.child.pid;
  }

  get dataDir() {
    return path.join(this.home, '.local/share', IDENTIFIER);
  }

  async #attach() {
    const browserURL = `http://127.0.0.1:${this.port}`;
    await waitUntil('the DevTools endpoint', async () => {
      if (this.exited) throw new Error(`quenlark exited early: ${JSON.stringify(this.exited)}\n${this.stderr}`);
      const response = await fetch(`${browserURL}/json/version`);
      return response.ok;
    });
    this.browser = await puppeteer.connect({ browserURL, defaultViewport: null, protocolTimeout: 30000 });
    this.main = await this.page('quenlark://app/index.html');
  }

  /** The page (window) whose address is `url`, once it has loaded, with the probe in it. */
  async page(url) {
    const target = await this.browser.waitForTarget((t) => t.type() === 'page' && t.url() === url, { timeout: 20000 });
    const page = await target.page();
    await waitUntil(`${url} to load`, () => page.evaluate(() => document.readyState === 'complete'));
    await installProbe(page);
    return page;
  }

  async pageUrls() {
    return (await this.browser.pages()).map((p) => p.url());
  }

  /** Lines written to standard output so far. */
  lines() {
    return this.stdout.split('\n');
  }

  async waitForOutput(line) {
    return waitUntil(`"${line}" on standard output`, () => this.lines().includes(line));
  }

  /** Ends the run: the process if it still runs, then its home folder. */
  async stop() {
    try {
      await this.browser?.disconnect();
    } catch {
      // the app may already be gone
    }
    if (!this.exited) {
      this.child.kill('SIGTERM');
      const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
      await this.exit;
      clearTimeout(timer);
    }
    rmSync(this.home, { recursive: true, force: true });
  }
}
