// Reading the sprint on display into the main window's store, and what is tracked with it. Kept
// apart from the store, so that the tracking store, which the read fills too, imports the main
// store without the store importing it back.
import { invoke } from '../../shared/bridge/contract';
import { reasonText } from '../../shared/notices/failureText';
import { logFailure } from '../../shared/notices/logFailure';
import { showAlert } from '../../shared/notices/notices';
import { buildTaskTree } from './taskTree';
import { readTracking } from '../tracking/trackingStore';
import { useMainStore } from './mainStore';
import { storedCopies } from './storedCopies';

/** The text shown when the sprint on display cannot be read. */
export const SPRINT_NOT_LOADED = 'Could not load the sprint';

/**
 * Fills the store for one sprint (an absent or zero id: the latest sprint). The sprint list is
 * fetched on its own; the other steps run in turn, and a failed step ends the sequence with the
 * fields of the earlier steps kept and says so in the page's notices. Resolves when the last step has answered or one failed.
 */
export async function loadSprint(sprintId?: number | null): Promise<void> {
  const store = useMainStore.getState();
  const listed = invoke('get_sprints').then(
    (sprints) => {
      store.setSprints(sprints);
      return sprints;
    },
    (error: unknown) => {
      logFailure('get_sprints')(error);
      return null;
    },
  );
  try {
    const sprint = sprintId ? await invoke('get_sprint', { sprintId }) : await invoke('js_get_latest_sprint');
    store.setSprint(sprint);
    storedCopies.rememberSprint(sprint);
    // On a fresh database the list is read before the latest sprint is created: read it again
    // so that the selector names the sprint on display.
    void listed.then((sprints) => {
      if (sprints && !sprints.some((s) => s.id === sprint.id)) {
        invoke('get_sprints').then(store.setSprints, logFailure('get_sprints'));
      }
    });
    const flat = await invoke('js_get_tasks', { sprintId: sprint.id });
    storedCopies.resetTasks(flat);
    store.setTasks(buildTaskTree(flat));
    // What is tracked is read from every sprint, not only the one shown: a timer left running
    // in another sprint stays in view and can be stopped from here.
    const sprints = (await listed) ?? [];
    await readTracking([sprint, ...sprints.filter((s) => s.id !== sprint.id)], flat);
    store.setTimeEntries(await invoke('get_time_entries_for_sprint', { selectedSprintId: sprint.id }));
  } catch (error) {
    logFailure('loading the sprint')(error);
    // Without it the window would show an empty or stale list as if it were the sprint.
    showAlert(`${SPRINT_NOT_LOADED}: ${reasonText(error)}`);
  }
}
