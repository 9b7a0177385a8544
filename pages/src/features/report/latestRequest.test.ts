import { describe, expect, it } from 'vitest';
import { latestRequest, showIfLatest } from './latestRequest';

/** A request whose answer the test releases when it chooses. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('only the latest answer is shown', () => {
  it.each([
    ['in order', [0, 1, 2], ['c']],
    ['the first arriving last', [1, 2, 0], ['c']],
    ['the latest arriving first', [2, 0, 1], ['c']],
    ['reversed', [2, 1, 0], ['c']],
  ])('three requests answered %s', async (_, order, expected) => {
    const gate = latestRequest();
    const answers = ['a', 'b', 'c'];
    const pending = answers.map(() => deferred<string>());
    const shown: string[] = [];
    const runs = pending.map((d) => showIfLatest(gate, () => d.promise, (answer) => shown.push(answer)));
    for (const index of order) {
      pending[index].resolve(answers[index]);
      await pending[index].promise;
    }
    const results = await Promise.all(runs);
    expect(shown).toEqual(expected);
    expect(results).toEqual([false, false, true]);
  });

  it('drops the failure of an older request and reports that of the latest', async () => {
    const gate = latestRequest();
    const older = deferred<string>();
    const newer = deferred<string>();
    const first = showIfLatest(gate, () => older.promise, () => undefined);
    const second = showIfLatest(gate, () => newer.promise, () => undefined);
    older.reject('gone');
    newer.reject('also gone');
    await expect(first).resolves.toBe(false);
    await expect(second).rejects.toBe('also gone');
  });
});
