import { describe, expect, it } from 'vitest';
import { CommandError, failureKind } from '../bridge/commandError';
import { notDoneText, notSavedText, reasonText } from './failureText';

describe('why a refused call was not done', () => {
  it.each([
    ['busy', 'Error updating task 12: database is locked', 'another program was writing to the database; try again in a moment'],
    ['busy', 'Rawr: database is locked', 'another program was writing to the database; try again in a moment'],
    ['database', 'Error starting task 7: disk I/O error', 'Error starting task 7: disk I/O error'],
    ['database', 'could not write /x/report.csv: Permission denied', 'could not write /x/report.csv: Permission denied'],
    ['bad_request', 'command js_nope not found', "the application could not read the window's request (command js_nope not found)"],
    ['unavailable', 'the web channel has no "bridge" object', 'the window cannot reach the application (the web channel has no "bridge" object)'],
    // a rule's own sentence is shown whole, whatever words it uses
    ['invalid', 'An estimate is at most 10,000 hours; the estimate was not changed.', 'An estimate is at most 10,000 hours; the estimate was not changed.'],
    ['conflict', 'Error: the timer changed since; nothing was stopped.', 'Error: the timer changed since; nothing was stopped.'],
    ['not_found', 'Task 9 no longer exists; it was not renamed.', 'Task 9 no longer exists; it was not renamed.'],
    ['database', '', 'no reason was given'],
  ] as const)('a %s refusal %j reads %j', (kind, text, expected) => {
    expect(reasonText(new CommandError(kind, text))).toBe(expected);
  });

  it('reads the kind of anything that carries one, and never the words of what does not', () => {
    expect(failureKind({ kind: 'busy', message: 'x' })).toBe('busy');
    expect(failureKind({ kind: 'locked' })).toBeNull();
    expect(failureKind('Error updating task 12: database is locked')).toBeNull();
    // a page's own error keeps its text whole: no context is cut from the front of it
    expect(reasonText('Error updating task 12: database is locked')).toBe('Error updating task 12: database is locked');
    expect(reasonText(new Error('Error updating sprint: disk I/O error'))).toBe('Error updating sprint: disk I/O error');
    expect(reasonText({ code: 5 })).toBe('{"code":5}');
  });

  it('puts what the user was doing between "Not saved" and the reason', () => {
    expect(notSavedText('renaming "X"', new CommandError('busy', 'Error updating task 3: database is locked'))).toBe(
      'Not saved: renaming "X": another program was writing to the database; try again in a moment',
    );
    expect(notDoneText('Not copied', 'copying the report', new CommandError('unavailable', 'no bridge'))).toBe(
      "Not copied: copying the report: the window cannot reach the application (no bridge)",
    );
  });
});
