// Reminders as system notifications while the main window is open: stop tracking before lunch
// and before the end of the day, and start tracking when nothing is tracked in working hours.
// Draws nothing. The settings are read at every check, so a change in the preferences window
// counts from the next minute without a reload.
import { useEffect, useRef } from 'react';
import { ensureNotificationPermission, sendNotification } from './notifications';
import { readStoredSettings } from '../../shared/settings/settings';
import { startMinuteClock, type MinuteMemory } from '../../shared/time/minuteClock';
import { REMINDER_TEXTS, dueReminders, localMinute, reminderSettings } from './reminders';
import { useTracking } from './trackingStore';

/** The checks of one minute, `minuteStart` being the instant that minute began. */
export async function checkReminders(minuteStart: number): Promise<void> {
  let stored;
  try {
    stored = await readStoredSettings();
  } catch (error) {
    // This minute's checks end here; the next minute reads again.
    console.error('could not read the reminder settings:', error);
    return;
  }
  // Whatever sprint is on display: the timer is the person's.
  const { sprint } = useTracking.getState();
  const tracking = sprint !== null && sprint.active_task_id !== null && sprint.active_task_id !== undefined;
  for (const kind of dueReminders(localMinute(minuteStart), tracking, reminderSettings(stored))) {
    sendNotification(REMINDER_TEXTS[kind].title, REMINDER_TEXTS[kind].body);
  }
}

export function ReminderScheduler() {
  const activeTaskId = useTracking((state) => state.sprint?.active_task_id ?? null);
  // Kept across restarts of the clock: a minute already checked is never checked again.
  const memory = useRef<MinuteMemory>({ last: null });

  // Started with the page and again at each change of the active task: the permission is asked
  // each time, and without it no reminder runs until the next start.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let live = true;
    ensureNotificationPermission().then(
      (permitted) => {
        if (live && permitted) stop = startMinuteClock((minute) => void checkReminders(minute), memory.current);
      },
      (error: unknown) => console.error('could not ask for permission to notify:', error),
    );
    return () => {
      live = false;
      stop?.();
    };
  }, [activeTaskId]);

  return null;
}
