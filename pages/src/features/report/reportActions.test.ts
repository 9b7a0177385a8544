import { describe, expect, it } from 'vitest';
import { copiedText, statusAfter, type ReportOutput } from './reportActions';

describe('the report window\'s status line after a copy or a save', () => {
  it.each<[string, ReportOutput, string | null, string | null]>([
    ['a confirmation replaces what was there', { done: 'Saved to /a.csv' }, 'Copied 2 rows', 'Saved to /a.csv'],
    ['a failure, said as a notice, clears it', { failed: true }, 'Copied 2 rows', null],
    ['a cancelled dialog leaves it', { cancelled: true }, 'Copied 2 rows', 'Copied 2 rows'],
    ['a cancelled dialog on an empty line', { cancelled: true }, null, null],
  ])('%s', (_, output, shown, expected) => {
    expect(statusAfter(output, shown)).toBe(expected);
  });

  it.each([
    [1, 'Copied 1 row'],
    [2, 'Copied 2 rows'],
    [0, 'Copied 0 rows'],
  ])('%i rows read %j', (rows, text) => {
    expect(copiedText(rows)).toBe(text);
  });
});
