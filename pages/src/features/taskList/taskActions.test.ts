import { CommandError } from '../../shared/bridge/commandError';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { TaskNode } from '../../shared/bridge/records';
import { ESTIMATE_NOT_A_NUMBER } from './taskFigures';
import { makeTask } from '../../test/records';

const sent: [string, unknown][] = [];
const questions: string[] = [];
const ESTIMATE_REFUSAL = 'The estimate was not stored: it must be from 0 to 10,000 hours.';
vi.mock('../../shared/bridge/contract', () => ({
  invoke: vi.fn(async (name: string, args: Record<string, unknown>) => {
    sent.push([name, args]);
    if (name === 'get_task_bundle') {
      return {
        tasks: [{ id: 7 }, { id: 8 }],
        time_entries: [{ created_at: '2026-01-15 09:00:00', ended_at: '2026-01-15 12:20:00' }],
      };
    }
    if (name === 'set_task_estimate') {
      // The core's bound, as it answers it.
      const minutes = args.minutes as number;
      if (minutes < 0 || minutes > 600_000) throw new CommandError('invalid', ESTIMATE_REFUSAL);
      return { ...node, time_estimate_in_minutes: minutes };
    }
    return null;
  }),
}));
vi.mock('../../shared/bridge/bridge', () => ({
  confirm: vi.fn(async (question: string) => {
    questions.push(question);
    return false;
  }),
  // A stored estimate is a change the Edit menu then names.
  setEditMenu: vi.fn(),
}));

const { deleteTaskAsked, saveEstimate } = await import('./taskActions');
const { useMainStore } = await import('./mainStore');
const { storedCopies } = await import('./storedCopies');
const { clearInputNotice, inputNoticeText, showInputNotice } = await import('./inputNotice');

const node: TaskNode = {
  ...makeTask({ id: 7, sprint_id: 3, text: 'Seven', time_estimate_in_minutes: 60, created_at: '2026-01-15 09:00:00', updated_at: '2026-01-15 09:00:00' }),
  children: [],
};

beforeEach(() => {
  sent.length = 0;
  storedCopies.rememberTask(node);
  clearInputNotice();
  useMainStore.setState({ tasks: [node], editingTask: { id: 7, key: 'time' } });
});

describe('saving a typed estimate', () => {
  it('refuses text that is not a number with a message, stores nothing and keeps the editor open', () => {
    saveEstimate(node, '0x10');
    expect(inputNoticeText()).toBe(ESTIMATE_NOT_A_NUMBER);
    expect(sent).toEqual([]);
    expect(useMainStore.getState().tasks[0].time_estimate_in_minutes).toBe(60);
    expect(useMainStore.getState().editingTask).toEqual({ id: 7, key: 'time' });
  });

  it.each([
    ['-3', -180],
    ['1e10', 2_147_483_647],
  ])("shows the core's refusal of %s, puts the estimate back and opens the editor again", async (typed, minutes) => {
    saveEstimate(node, typed);
    await vi.waitFor(() => expect(inputNoticeText()).toBe(ESTIMATE_REFUSAL));
    expect(sent).toEqual([['set_task_estimate', { taskId: 7, minutes, expectedMinutes: null }]]);
    expect(useMainStore.getState().tasks[0].time_estimate_in_minutes).toBe(60);
    expect(useMainStore.getState().editingTask).toEqual({ id: 7, key: 'time' });
  });

  it('stores a good one, clears the message and closes the editor', async () => {
    showInputNotice(ESTIMATE_REFUSAL);
    saveEstimate(node, '2.5');
    expect(inputNoticeText()).toBeNull();
    expect(sent).toEqual([['set_task_estimate', { taskId: 7, minutes: 150, expectedMinutes: null }]]);
    expect(useMainStore.getState().editingTask).toBeNull();
    await vi.waitFor(() => expect(useMainStore.getState().tasks[0].time_estimate_in_minutes).toBe(150));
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
