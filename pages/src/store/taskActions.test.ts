import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { TaskNode } from '../lib/records';
import { ESTIMATE_NEGATIVE, ESTIMATE_NOT_A_NUMBER, ESTIMATE_TOO_LARGE } from '../lib/taskFigures';
import { makeTask } from '../test/records';

const sent: [string, unknown][] = [];
const questions: string[] = [];
vi.mock('../lib/contract', () => ({
  invoke: vi.fn(async (name: string, args: unknown) => {
    sent.push([name, args]);
    if (name === 'get_task_bundle') {
      return {
        tasks: [{ id: 7 }, { id: 8 }],
        time_entries: [{ created_at: '2026-01-15 09:00:00', ended_at: '2026-01-15 12:20:00' }],
      };
    }
    return null;
  }),
}));
vi.mock('../lib/bridge', () => ({
  confirm: vi.fn(async (question: string) => {
    questions.push(question);
    return false;
  }),
}));

const { deleteTaskAsked, saveEstimate } = await import('./taskActions');
const { useMainStore } = await import('./mainStore');
const { clearInputNotice, inputNoticeText, showInputNotice } = await import('./inputNotice');

const node: TaskNode = {
  ...makeTask({ id: 7, sprint_id: 3, text: 'Seven', time_estimate_in_minutes: 60, created_at: '2026-01-15 09:00:00', updated_at: '2026-01-15 09:00:00' }),
  children: [],
};

beforeEach(() => {
  sent.length = 0;
  clearInputNotice();
  useMainStore.setState({ tasks: [node], editingTask: { id: 7, key: 'time' } });
});

describe('saving a typed estimate', () => {
  it.each([
    ['-3', ESTIMATE_NEGATIVE],
    ['1e10', ESTIMATE_TOO_LARGE],
    ['0x10', ESTIMATE_NOT_A_NUMBER],
  ])('refuses %s with a message, stores nothing and keeps the editor open', (typed, message) => {
    saveEstimate(node, typed);
    expect(inputNoticeText()).toBe(message);
    expect(sent).toEqual([]);
    expect(useMainStore.getState().tasks[0].time_estimate_in_minutes).toBe(60);
    expect(useMainStore.getState().editingTask).toEqual({ id: 7, key: 'time' });
  });

  it('stores a good one, clears the message and closes the editor', () => {
    showInputNotice(ESTIMATE_NEGATIVE);
    saveEstimate(node, '2.5');
    expect(inputNoticeText()).toBeNull();
    expect(sent).toEqual([['js_update_task', { task: { ...node, time_estimate_in_minutes: 150 } }]]);
    expect(useMainStore.getState().editingTask).toBeNull();
  });
});

describe('deleting a task', () => {
  it('says on a second line what goes with it, and deletes nothing on Cancel', async () => {
    questions.length = 0;
    await deleteTaskAsked({ ...node, children: [{ ...node, id: 8, parent_task_id: 7 }] } as TaskNode);
    expect(questions).toEqual(["Are you sure you wish to delete this task and all it's subtasks?\nWith it go 1 sub-task and 3h 20m of time entries."]);
    expect(sent.map(([name]) => name)).toEqual(['get_task_bundle']);
  });
});
