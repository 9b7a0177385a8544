import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { TaskNode } from '../lib/records';
import { ESTIMATE_NEGATIVE, ESTIMATE_NOT_A_NUMBER, ESTIMATE_TOO_LARGE } from '../lib/taskFigures';

const sent: [string, unknown][] = [];
vi.mock('../lib/contract', () => ({
  invoke: vi.fn(async (name: string, args: unknown) => {
    sent.push([name, args]);
    return null;
  }),
}));

const { saveEstimate } = await import('./taskActions');
const { useMainStore } = await import('./mainStore');
const { useInputNotice } = await import('./inputNotice');

const node: TaskNode = {
  id: 7, sprint_id: 3, parent_task_id: null, text: 'Seven', order: 0, is_completed: false, is_blocked: false,
  time_spent_in_minutes: 0, time_estimate_in_minutes: 60, created_at: '2026-01-15 09:00:00', updated_at: '2026-01-15 09:00:00', children: [],
} as TaskNode;

beforeEach(() => {
  sent.length = 0;
  useInputNotice.setState({ text: null });
  useMainStore.setState({ tasks: [node], editingTask: { id: 7, key: 'time' } });
});

describe('saving a typed estimate', () => {
  it.each([
    ['-3', ESTIMATE_NEGATIVE],
    ['1e10', ESTIMATE_TOO_LARGE],
    ['0x10', ESTIMATE_NOT_A_NUMBER],
  ])('refuses %s with a message, stores nothing and keeps the editor open', (typed, message) => {
    saveEstimate(node, typed);
    expect(useInputNotice.getState().text).toBe(message);
    expect(sent).toEqual([]);
    expect(useMainStore.getState().tasks[0].time_estimate_in_minutes).toBe(60);
    expect(useMainStore.getState().editingTask).toEqual({ id: 7, key: 'time' });
  });

  it('stores a good one, clears the message and closes the editor', () => {
    useInputNotice.setState({ text: ESTIMATE_NEGATIVE });
    saveEstimate(node, '2.5');
    expect(useInputNotice.getState().text).toBeNull();
    expect(sent).toEqual([['js_update_task', { task: { ...node, time_estimate_in_minutes: 150 } }]]);
    expect(useMainStore.getState().editingTask).toBeNull();
  });
});
