import { existsSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { COMMAND_ARG_KEYS, SHELL_COMMANDS } from './contract';

// The core's table is written by the build (core/tools/command_table.cpp); the shell's commands
// are read from its bridge. Neither side can drift from the page's map unseen.
const repo = resolve(__dirname, '../../..');
const bridgeSource = readFileSync(resolve(repo, 'shell/src/Bridge.cpp'), 'utf8');

interface CoreCommand {
  name: string;
  args: { key: string; type: string; optional: boolean }[];
  result: string;
}

/** The core's command table: each name with its argument keys in decoding order. */
function coreTable(): Map<string, string[]> {
  const path = process.env.QUENLARK_COMMAND_TABLE ?? resolve(repo, 'build/command_table.json');
  if (!existsSync(path)) {
    throw new Error(
      `The core's command table is missing at ${path}: build the core first (scripts/build.sh), ` +
        'or name the file in QUENLARK_COMMAND_TABLE.',
    );
  }
  const { commands } = JSON.parse(readFileSync(path, 'utf8')) as { commands: CoreCommand[] };
  return new Map(commands.map((command) => [command.name, command.args.map((arg) => arg.key)]));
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
