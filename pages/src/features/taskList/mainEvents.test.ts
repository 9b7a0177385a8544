import { beforeEach, describe, expect, it, vi } from 'vitest';
import { makeSprint } from '../../test/records';

const subscribed: string[] = [];
const handlers = new Map<string, (payload: unknown) => void>();
let failing: string | null = null;

vi.mock('../../shared/bridge/contract', () => ({
  invoke: vi.fn(() => new Promise(() => {})),
  listen: vi.fn(async (name: string, handler: (payload: unknown) => void) => {
    // Each subscription completes on a later turn, so an out-of-order start would show.
    await new Promise((resolve) => setTimeout(resolve, 1));
    if (name === failing) throw 'refused';
    subscribed.push(name);
    handlers.set(name, handler);
    return () => handlers.delete(name);
  }),
}));

const { subscribeHeaderEvents, subscribePageEvents } = await import('./mainEvents');
const { invoke } = await import('../../shared/bridge/contract');
const { useMainStore } = await import('./mainStore');

const settled = () => new Promise((resolve) => setTimeout(resolve, 20));

beforeEach(() => {
  subscribed.length = 0;
  handlers.clear();
  failing = null;
});

describe('the main page subscriptions', () => {
  it('are made in their order, and "app:reload" reloads the page', async () => {
    const reload = vi.fn();
    subscribePageEvents(reload);
    await vi.waitFor(() => expect(subscribed).toHaveLength(6));
    expect(subscribed).toEqual([
      'time-entries:update',
      'time-entries:remove',
      'sprint:load',
      'app:reload',
      'session:idle',
      'database:changed',
    ]);
    handlers.get('app:reload')!({});
    expect(reload).toHaveBeenCalledOnce();
  });

  it('stop at a failed one, which is written to the console', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    failing = 'sprint:load';
    subscribePageEvents(() => {});
    await vi.waitFor(() => expect(consoleError).toHaveBeenCalled());
    await settled();
    expect(subscribed).toEqual(['time-entries:update', 'time-entries:remove']);
    expect(consoleError).toHaveBeenCalledWith('could not subscribe to "sprint:load":', 'refused');
  });

  it.each([
    ['the current sprint is read afresh (a new one may have started)', true, ['js_get_latest_sprint']],
    ['a past sprint on display is read again by its id', false, ['get_sprint', { sprintId: 4 }]],
  ])('after "database:changed", %s', async (_case, isCurrent, call) => {
    useMainStore.getState().setSprint(
      makeSprint({ id: 4, is_current: isCurrent, created_at: '2026-12-01 09:00:00', updated_at: '2026-12-01 09:00:00' }),
    );
    vi.mocked(invoke).mockClear();
    subscribePageEvents(() => {});
    await vi.waitFor(() => expect(handlers.has('database:changed')).toBe(true));
    handlers.get('database:changed')!(null);
    await vi.waitFor(() => expect(vi.mocked(invoke).mock.calls).toContainEqual(call));
  });

  it('of the header are "task:find" then "task:new", undone on request', async () => {
    const unsubscribe = subscribeHeaderEvents(() => {}, () => {});
    await vi.waitFor(() => expect(subscribed).toHaveLength(2));
    expect(subscribed).toEqual(['task:find', 'task:new']);
    unsubscribe();
    expect(handlers.size).toBe(0);
  });
});
