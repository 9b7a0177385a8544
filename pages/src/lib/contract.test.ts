import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { COMMAND_ARG_KEYS, SHELL_COMMANDS } from './contract';

// Read from the sources themselves, so the page's map cannot drift from what the core serves.
const repo = resolve(__dirname, '../../..');
const dispatchSource = readFileSync(resolve(repo, 'core/src/dispatch.cpp'), 'utf8');
const bridgeSource = readFileSync(resolve(repo, 'shell/src/Bridge.cpp'), 'utf8');

/** The core's command table: each name with its argument keys in decoding order. */
function coreTable(): Map<string, string[]> {
  const body = dispatchSource.slice(dispatchSource.indexOf('command_table()'));
  const table = new Map<string, string[]>();
  const entry = /\{"([a-z_]+)",([\s\S]*?)(?=\n\s*\{"[a-z_]+",|\n\s*\};)/g;
  for (const match of body.matchAll(entry)) {
    const keys = [...match[2].matchAll(/\.(?:required|nullable)\("([A-Za-z]+)"/g)].map((key) => key[1]);
    table.set(match[1], keys);
  }
  return table;
}

describe('the command contract', () => {
  const core = coreTable();
  const pageCoreCommands = Object.keys(COMMAND_ARG_KEYS).filter(
    (name) => !(SHELL_COMMANDS as readonly string[]).includes(name),
  );

  it('reads a plausible table from the core', () => {
    expect(core.size).toBeGreaterThan(10);
  });

  it('names exactly the commands the core serves', () => {
    expect([...pageCoreCommands].sort()).toEqual([...core.keys()].sort());
  });

  it.each(pageCoreCommands)('%s takes the argument keys the core decodes, in order', (name) => {
    expect(COMMAND_ARG_KEYS[name as keyof typeof COMMAND_ARG_KEYS]).toEqual(core.get(name));
  });

  it.each(SHELL_COMMANDS)('%s is served by the shell', (name) => {
    expect(bridgeSource).toContain(`"${name}"`);
    expect(core.has(name)).toBe(false);
  });
});
