// The main window: the header, the day strip, the nested task list, the active task bar over the
// bottom of the window, and the reminders, which draw nothing.
import { useEffect } from 'react';
import { ActiveTaskBar } from '../../components/ActiveTaskBar';
import { StoreDayTimeline } from '../../components/DayTimeline';
import { ReminderScheduler } from '../../components/ReminderScheduler';
import { subscribePageEvents } from '../../store/mainEvents';
import { loadMainSettings, useMainSettings } from '../../store/mainSettings';
import { loadSprint } from '../../store/mainStore';
import { HeaderBar } from './HeaderBar';
import { TaskList } from './TaskList';

/** Start-up: the latest sprint, then the settings, then the subscriptions in their order. */
function usePageStart(): void {
  useEffect(() => {
    let unsubscribe: (() => void) | null = null;
    let live = true;
    void loadSprint();
    void loadMainSettings().then(() => {
      if (live) unsubscribe = subscribePageEvents();
    });
    return () => {
      live = false;
      unsubscribe?.();
    };
  }, []);
}

export function MainPage() {
  usePageStart();
  const settings = useMainSettings((s) => s.settings);
  return (
    <div className="relative flex h-screen flex-col overflow-hidden text-neutral-800 dark:text-neutral-100">
      <HeaderBar />
      <StoreDayTimeline />
      <main aria-label="Tasks" className="min-h-0 flex-1 overflow-y-auto p-2 pb-24">
        <TaskList preferences={settings} />
      </main>
      <ActiveTaskBar />
      <ReminderScheduler />
    </div>
  );
}
