// How long a large message from a page holds the window's thread and the database queue: a
// command whose task name is N MB (`js_update_task`) and an event of N MB, each followed at once
// by the window's own call (`platform`, answered on the window's thread without the database).
// The time until `platform` answers is what the window was held; until the command answers,
// what the queue was.
//   QUENLARK_BIN=<quenlark> node bench/app/large-messages.mjs
// Needs a display (bench/app/large-messages.sh provides one). Prints figures.

import { App } from '../../tests/e2e/lib/app.mjs';
import { installProbe, invoke } from '../../tests/e2e/lib/probe.mjs';

const SIZES_MB = [0.001, 0.1, 0.5, 1, 2, 5];

const app = await App.start();
try {
  await installProbe(app.main);
  const latest = await invoke(app.main, 'js_get_latest_sprint');
  const created = await invoke(app.main, 'js_create_task', { selectedSprintId: latest.value.id });
  const task = created.value;
  console.log('size      kind      window held   answered after   answer');
  for (const mb of SIZES_MB) {
    for (const kind of ['command', 'event']) {
      const result = await app.main.evaluate(
        async (mb, kind, task) => {
          const probe = window.__probe;
          const text = 'x'.repeat(Math.round(mb * 1024 * 1024));
          const start = performance.now();
          const big = probe.nextId++;
          if (kind === 'command') {
            const args = JSON.stringify({ task: { ...task, text } });
            probe.send({ type: 6, object: 'bridge', method: probe.methods.invoke, args: [big, 'js_update_task', args] });
          } else {
            probe.send({ type: 6, object: 'bridge', method: probe.methods.emitEvent, args: ['bench:large', JSON.stringify(text)] });
          }
          const small = probe.nextId++;
          probe.send({ type: 6, object: 'bridge', method: probe.methods.platform, args: [small] });
          const replied = (id) => new Promise((resolve) => {
            const poll = () => (probe.replies[id] ? resolve(performance.now() - start) : setTimeout(poll, 5));
            poll();
          });
          const held = await replied(small);
          const answered = kind === 'command' ? await replied(big) : null;
          const answer = kind === 'command' ? (probe.replies[big].ok ? 'stored' : probe.replies[big].body.slice(0, 60)) : '';
          return { held, answered, answer };
        },
        mb,
        kind,
        task,
      );
      console.log(
        `${String(mb).padEnd(5)} MB  ${kind.padEnd(8)}  ${result.held.toFixed(0).padStart(8)} ms  ` +
          `${result.answered === null ? '' : `${result.answered.toFixed(0).padStart(10)} ms`}   ${result.answer}`,
      );
    }
  }
} finally {
  await app.stop();
}
