// The main window's event subscriptions, made once when the page starts and kept until it
// closes or reloads. Each list is subscribed in order, one completing before the next starts; a
// failed subscription is written to the console and the ones after it are not made.
import type { Unlisten } from '../../shared/bridge/bridge';
import { invoke, listen, type EventName, type Events } from '../../shared/bridge/contract';
import { onIdleReport } from '../tracking/idleWatch';
import { useMainStore } from './mainStore';
import { loadSprint } from './loadSprint';
import { logFailure } from '../../shared/notices/logFailure';

type Subscription = { [K in EventName]: [K, (payload: Events[K]) => void] }[EventName];

const on = <K extends EventName>(name: K, handler: (payload: Events[K]) => void) => [name, handler] as Subscription;

async function subscribeInOrder(subscriptions: Subscription[], live: () => boolean): Promise<Unlisten[]> {
  const made: Unlisten[] = [];
  for (const [name, handler] of subscriptions) {
    try {
      made.push(await listen(name, handler as (payload: Events[typeof name]) => void));
    } catch (error) {
      console.error(`could not subscribe to "${name}":`, error);
      break;
    }
    if (!live()) break;
  }
  return made;
}

/** Subscriptions that are undone when the returned function is called (or once they are made). */
function subscription(subscriptions: Subscription[]): Unlisten {
  let live = true;
  let made: Unlisten[] = [];
  void subscribeInOrder(subscriptions, () => live).then((unlistens) => {
    made = unlistens;
    if (!live) made.forEach((unlisten) => unlisten());
  });
  return () => {
    live = false;
    made.forEach((unlisten) => unlisten());
  };
}

/** Reads the entries again after the task window changed one of the sprint on display. */
function refreshTimeEntries(payload: { sprintId?: number } | null): void {
  const sprintId = payload?.sprintId;
  if (!sprintId) return;
  invoke('get_time_entries_for_sprint', { selectedSprintId: sprintId }).then((entries) => {
    // Entries of another sprint would stand beside tasks they do not belong to.
    if (useMainStore.getState().sprint?.id === sprintId) useMainStore.getState().setTimeEntries(entries);
  }, logFailure('get_time_entries_for_sprint'));
}

/**
 * Reads the sprint on display again after a change made outside this window. The current sprint
 * is asked for afresh, so a sprint started in the terminal takes its place as the window's does.
 */
export function reloadAfterOutsideChange(): void {
  const shown = useMainStore.getState().sprint;
  void loadSprint(shown && !shown.is_current ? shown.id : null);
}

/** The page's own subscriptions, in their order. */
export function subscribePageEvents(reload: () => void = () => window.location.reload()): Unlisten {
  return subscription([
    on('time-entries:update', refreshTimeEntries),
    on('time-entries:remove', refreshTimeEntries),
    on('sprint:load', (payload) => void loadSprint(payload?.sprintId ?? null)),
    on('app:reload', () => reload()),
    on('session:idle', (payload) => onIdleReport(payload)),
    on('database:changed', () => reloadAfterOutsideChange()),
  ]);
}

/** The header's subscriptions, made when it is first drawn. */
export function subscribeHeaderEvents(onFind: () => void, onNew: () => void): Unlisten {
  return subscription([
    on('task:find', () => onFind()),
    on('task:new', () => onNew()),
  ]);
}
