import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { COMMAND_ARG_KEYS, SHELL_COMMANDS } from './contract';
import { generateContract, tsType, type CoreTable } from './contractSource';

// The core's table is written by the build (core/tools/command_table.cpp); the shell's commands
// are read from its bridge. The page's commands and records are generated from the table, and
// neither side can drift from the other unseen.
const repo = resolve(__dirname, '../../../..');
const bridgeSource = readFileSync(resolve(repo, 'shell/src/Bridge.cpp'), 'utf8');
const generatedPath = resolve(__dirname, 'commands.generated.ts');

function coreTable(): CoreTable {
  const path = process.env.QUENLARK_COMMAND_TABLE ?? resolve(repo, 'build/command_table.json');
  if (!existsSync(path)) {
    throw new Error(
      `The core's command table is missing at ${path}: build the core first (scripts/build.sh), ` +
        'or name the file in QUENLARK_COMMAND_TABLE.',
    );
  }
  return JSON.parse(readFileSync(path, 'utf8')) as CoreTable;
}

describe('the command contract', () => {
  const table = coreTable();
  const core = new Map(table.commands.map((command) => [command.name, command.args.map((arg) => arg.key)]));
  const pageCoreCommands = Object.keys(COMMAND_ARG_KEYS).filter((name) => !(SHELL_COMMANDS as readonly string[]).includes(name));

  it('reads a plausible table from the core', () => {
    expect(core.size).toBeGreaterThan(10);
    expect(Object.keys(table.records)).toEqual(expect.arrayContaining(['Sprint', 'Task', 'TimeEntry', 'TimerChange']));
  });

  it('the page\'s commands and records are the core\'s table: argument types, optional members, results, record members', () => {
    const written = generateContract(table);
    // QUENLARK_WRITE_CONTRACT=1 (npm run contract) writes it after a change of the core's table.
    if (process.env.QUENLARK_WRITE_CONTRACT) writeFileSync(generatedPath, written);
    const kept = readFileSync(generatedPath, 'utf8');
    expect(kept, 'shared/bridge/commands.generated.ts is not the core\'s table: run `npm run contract` in pages/').toBe(written);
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

  it('create_new_sprint answers a sprint, never nothing', () => {
    expect(table.commands.find((c) => c.name === 'create_new_sprint')?.result).toBe('Sprint');
    expect(readFileSync(generatedPath, 'utf8')).toContain('create_new_sprint: { args: undefined; result: Sprint };');
  });
});

describe('the contract written from a table', () => {
  it.each<[string, string]>([
    ['number', 'number'],
    ['Task | null', 'Task | null'],
    ['TimerChange[]', 'TimerChange[]'],
    ['[Sprint, TimeEntry | null]', '[Sprint, TimeEntry | null]'],
    ['day', 'Day'],
    ["'tsv' | 'csv' | 'json'", "'tsv' | 'csv' | 'json'"],
    ["'day' | day", "'day' | Day"],
  ])('the wire type %s is %s', (wire, ts) => {
    expect(tsType(wire)).toBe(ts);
  });

  it('writes optional members as optional, commands without arguments without an object, and records by member', () => {
    const written = generateContract({
      commands: [
        { name: 'stop', args: [{ key: 'taskId', type: 'number', optional: false }, { key: 'note', type: 'string | null', optional: true }], result: 'TimerChange' },
        { name: 'latest', args: [], result: 'Sprint' },
      ],
      records: { Place: [{ name: 'parent_task_id', type: 'number | null' }, { name: 'order', type: 'number' }] },
    });
    expect(written).toContain('export interface Place {\n  parent_task_id: number | null;\n  order: number;\n}');
    expect(written).toContain('  stop: { args: { taskId: number; note?: string | null }; result: TimerChange };');
    expect(written).toContain('  latest: { args: undefined; result: Sprint };');
    expect(written).toContain("  stop: ['taskId', 'note'],");
  });
});
