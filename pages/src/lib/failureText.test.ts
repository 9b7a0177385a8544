import { describe, expect, it } from 'vitest';
import { databaseText, notSavedText } from './failureText';

describe('the database text of a rejection', () => {
  it.each([
    ['Error updating task 12: database is locked', 'database is locked'],
    ['Error starting task 7: FOREIGN KEY constraint failed', 'FOREIGN KEY constraint failed'],
    ['Error saving new task: UNIQUE constraint failed: tasks.id', 'UNIQUE constraint failed: tasks.id'],
    ['Error toggling active task: database is locked', 'database is locked'],
    ['command js_nope not found', 'command js_nope not found'],
    ['missing field `task`', 'missing field `task`'],
    ['Error loading sprint: ', 'Error loading sprint:'],
    ['', 'unknown failure'],
  ])('%j reads %j', (rejection, expected) => {
    expect(databaseText(rejection)).toBe(expected);
  });

  it('reads Error objects and other values', () => {
    expect(databaseText(new Error('Error updating sprint: disk I/O error'))).toBe('disk I/O error');
    expect(databaseText({ code: 5 })).toBe('{"code":5}');
  });

  it('puts the context between "Not saved" and the database text', () => {
    expect(notSavedText('renaming "X"', 'Error updating task 3: database is locked')).toBe(
      'Not saved: renaming "X": database is locked',
    );
  });
});
