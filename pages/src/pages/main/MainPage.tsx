// The main window: the header, the day strip's place, the nested task list and the active task
// bar's place over the bottom of the window. Its start (loading, settings, subscriptions) is
// store/mainStart.ts, run by the entry before this module is loaded.
import { useMainSettings } from '../../store/mainSettings';
import { HeaderBar } from './HeaderBar';
import { TaskList } from './TaskList';

export function MainPage() {
  const settings = useMainSettings((s) => s.settings);
  return (
    <div className="relative flex h-screen flex-col overflow-hidden text-neutral-800 dark:text-neutral-100">
      <HeaderBar />
      {/* The day strip (DayTimeline) goes here, directly under the header. */}
      <div data-slot="day-timeline" className="shrink-0" />
      <main aria-label="Tasks" className="min-h-0 flex-1 overflow-y-auto p-2 pb-24">
        <TaskList preferences={settings} />
      </main>
      {/* The active task bar (ActiveTaskBar) goes here, laid over the bottom of the window. */}
      <div data-slot="active-task-bar" className="pointer-events-none absolute inset-x-0 bottom-0 [&>*]:pointer-events-auto" />
    </div>
  );
}
