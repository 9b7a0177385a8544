// Starts the installed quenlark (QUENLARK_BIN) with a home of its own and has its main page
// answer one command. Run by tests/package/run.sh under a virtual display.
import assert from 'node:assert/strict';

import { App } from '../e2e/lib/app.mjs';
import { invoke } from '../e2e/lib/probe.mjs';

const app = await App.start();
try {
  const latest = await invoke(app.main, 'js_get_latest_sprint');
  assert.equal(latest.ok, true, latest.error);
  assert.equal(latest.value.id, 1);
  console.log(`${process.env.QUENLARK_BIN} started and answered js_get_latest_sprint (sprint ${latest.value.id})`);
} finally {
  await app.stop();
}
