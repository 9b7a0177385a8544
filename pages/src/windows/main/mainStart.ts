// The main window's start, kept apart from its components so that the first commands go out
// while the rest of the page's script is still being fetched and parsed.
import { subscribePageEvents } from '../../features/taskList/mainEvents';
import { loadMainSettings } from '../../shared/settings/mainSettings';
import { loadSprint } from '../../features/taskList/loadSprint';
import { startRunningFigures } from '../../features/tracking/trackingStore';

/**
 * The minute clock of the running figures; then, in this order: the latest sprint, the
 * settings, then the page's subscriptions (made once the settings are read). Returns the
 * function that stops the clock and undoes the subscriptions.
 */
export function startMainPage(): () => void {
  let live = true;
  let unsubscribe: (() => void) | null = null;
  const stopMinutes = startRunningFigures();
  void loadSprint();
  void loadMainSettings().then(() => {
    if (live) unsubscribe = subscribePageEvents();
  });
  return () => {
    live = false;
    stopMinutes();
    unsubscribe?.();
  };
}
