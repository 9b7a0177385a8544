// Writes the page's side of the contract from the core's command table (build/command_table.json,
// written by core/tools/command_table.cpp): every command's argument object and result, and the
// records they carry, as TypeScript. The output is kept in shared/bridge/commands.generated.ts, and the
// contract test fails while it is not what the core's table gives, so a command's arguments, an
// optional member, a result or a record member cannot differ between the core and the pages.

export interface CoreTable {
  commands: { name: string; args: { key: string; type: string; optional: boolean }[]; result: string }[];
  records: Record<string, { name: string; type: string }[]>;
}

/**
 * The TypeScript for a wire type. The core names types the way TypeScript writes them ("Task |
 * null", "TimeEntry[]", "[Sprint, TimeEntry | null]", "'tsv' | 'csv'"); only a report's day,
 * "day", has a name of its own here.
 */
export function tsType(wire: string): string {
  // Word by word, outside quoted literals.
  return wire.replace(/'[^']*'|[A-Za-z_]+/g, (word) => (word === 'day' ? 'Day' : word));
}

const member = (name: string, type: string, optional = false) => `${name}${optional ? '?' : ''}: ${tsType(type)}`;

export function generateContract(table: CoreTable): string {
  const out: string[] = [
    '// Generated from the core\'s command table (build/command_table.json) by shared/bridge/contractSource.ts:',
    '// do not edit. `npm run contract` writes it again; contract.test.ts fails while it differs.',
    '',
    '/** A London calendar day, written "yyyy-MM-dd". */',
    'export type Day = string;',
    '',
  ];
  for (const [name, members] of Object.entries(table.records)) {
    out.push(`export interface ${name} {`);
    for (const m of members) out.push(`  ${member(m.name, m.type)};`);
    out.push('}', '');
  }
  out.push('/** Every command the core serves: its argument object (none: called without one) and its result. */');
  out.push('export interface CoreCommands {');
  for (const command of table.commands) {
    const args = command.args.length === 0 ? 'undefined' : `{ ${command.args.map((a) => member(a.key, a.type, a.optional)).join('; ')} }`;
    out.push(`  ${command.name}: { args: ${args}; result: ${tsType(command.result)} };`);
  }
  out.push('}', '');
  out.push('/** Each command\'s argument keys, in the order the core decodes them. */');
  out.push('export const CORE_COMMAND_ARG_KEYS = {');
  for (const command of table.commands) out.push(`  ${command.name}: [${command.args.map((a) => `'${a.key}'`).join(', ')}],`);
  out.push('} as const;', '');
  return out.join('\n');
}
