// The main window: the header, the day strip, the nested task list, the active task bar over the
// bottom of the window, and the reminders, which draw nothing. Its start (loading, settings,
// subscriptions) is mainStart.ts, run by the entry before this module is loaded.
import { ActiveTaskBar } from '../../features/tracking/ActiveTaskBar';
import { StoreDayTimeline } from '../../features/tracking/DayTimeline';
import { IdleReturnDialog } from '../../features/tracking/IdleReturnDialog';
import { NoticeArea } from '../../shared/notices/NoticeArea';
import { ReminderScheduler } from '../../features/tracking/ReminderScheduler';
import { useUndoKeys } from '../../features/undo/useUndoKeys';
import { useMainSettings } from '../../shared/settings/mainSettings';
import { EmptyTaskList } from '../../features/taskList/EmptyTaskList';
import { HeaderBar } from '../../features/taskList/HeaderBar';
import { TaskList } from '../../features/taskList/TaskList';

export function MainPage() {
  const settings = useMainSettings((s) => s.settings);
  // Ctrl+Z and the Edit menu take back the changes made in this window.
  useUndoKeys();
  return (
    <div className="relative flex h-screen flex-col overflow-hidden text-neutral-800 dark:text-neutral-100">
      <HeaderBar />
      <StoreDayTimeline />
      {/* Between the strip and the list, so a notice covers neither a row nor the bar. */}
      <NoticeArea placement="band" />
      <main aria-label="Tasks" className="min-h-0 flex-1 overflow-y-auto p-2 pb-24">
        <TaskList preferences={settings} />
        <EmptyTaskList />
      </main>
      <ActiveTaskBar />
      <ReminderScheduler />
      <IdleReturnDialog />
    </div>
  );
}
