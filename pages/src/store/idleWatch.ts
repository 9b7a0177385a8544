// The main window's watch on the session's idle time while a task is tracked: fed by the shell's
// "session:idle" reports, it holds the absence to ask about once the user is back, and carries
// out the answer with the tracking commands.
import { create } from 'zustand';
import { invoke } from '../lib/contract';
import type { Task } from '../lib/records';
import { readStoredSettings } from '../lib/settings';
import { IDLE_WATCH_START, idleReport, idleThresholdMinutes, type IdleChoice, type IdleReturn, type IdleWatch } from '../lib/time/idle';
import { formatStored, parseStored } from '../lib/time/stored';
import { logFailure, useMainStore } from './mainStore';
import { useMainSettings } from './mainSettings';
import { takeToggleAnswer, trackedSprint } from './trackingActions';

export interface IdleQuestion extends IdleReturn {
  task: Task;
}

interface IdleWatchState {
  watch: IdleWatch;
  question: IdleQuestion | null;
  thresholdMinutes: number;
  thresholdReadAt: number;
}

export const useIdleWatch = create<IdleWatchState>()(() => ({
  watch: IDLE_WATCH_START,
  question: null,
  thresholdMinutes: idleThresholdMinutes(useMainSettings.getState().settings.idleMinutes),
  thresholdReadAt: 0,
}));

/** The preferences window changes the threshold without reloading this page: read it each minute. */
function refreshThreshold(now: number): void {
  if (now - useIdleWatch.getState().thresholdReadAt < 60_000) return;
  useIdleWatch.setState({ thresholdReadAt: now });
  readStoredSettings().then(
    (stored) => useIdleWatch.setState({ thresholdMinutes: idleThresholdMinutes(stored?.idleMinutes) }),
    logFailure('reading the idle time setting'),
  );
}

/** One "session:idle" report from the shell. */
export function onIdleReport(payload: { idleSeconds: number } | null, now: number = Date.now()): void {
  if (!payload) return;
  refreshThreshold(now);
  const { activeTask } = useMainStore.getState();
  // The sprint that runs the timer, whatever sprint is on display.
  const sprint = trackedSprint();
  const start = parseStored(sprint?.active_task_started_at);
  const trackingSince = activeTask && Number.isFinite(start) ? start : null;
  const state = useIdleWatch.getState();
  // While the question is open nothing new is asked.
  if (state.question) return;
  const step = idleReport(state.watch, {
    now,
    idleSeconds: payload.idleSeconds,
    thresholdMinutes: state.thresholdMinutes,
    trackingSince,
  });
  useIdleWatch.setState({
    watch: step.watch,
    question: step.returned && activeTask ? { ...step.returned, task: activeTask } : null,
  });
}

/** Carries out the answer; the question closes at once. */
export async function answerIdle(choice: IdleChoice): Promise<void> {
  const question = useIdleWatch.getState().question;
  useIdleWatch.setState({ question: null });
  if (!question || choice === 'keep') return;
  const store = useMainStore.getState();
  const { activeTask } = store;
  const sprint = trackedSprint();
  // Tracking changed meanwhile (stopped, or another task): the answer no longer applies.
  if (!sprint || !activeTask || activeTask.id !== question.task.id) return;
  const carryOn = choice === 'discard-continue';
  if (!carryOn) store.setActiveTask(null);
  try {
    const [stopped, entry] = await invoke('js_toggle_active_task', { previousTask: activeTask, newTask: null, sprint });
    let updated = stopped;
    if (carryOn) {
      // The database keeps a task that is already running as it runs, so the entry is closed
      // first and the task started again now.
      const idle = { ...sprint, active_task_id: null, active_task_started_at: null, active_task_note: null };
      [updated] = await invoke('js_toggle_active_task', { previousTask: null, newTask: activeTask, sprint: idle });
    }
    await takeToggleAnswer(sprint, updated, carryOn ? activeTask : null);
    if (!entry) return;
    // Entries join the figures of the sprint they belong to only.
    const shown = () => useMainStore.getState().sprint?.id === sprint.id;
    if (choice === 'stop') {
      if (shown()) useMainStore.getState().addTimeEntry(entry);
      return;
    }
    // The entry ends where the absence began; one that began with the absence holds nothing.
    if (question.idleSince <= parseStored(entry.created_at)) {
      await invoke('delete_time_entry', { timeEntryId: entry.id });
      return;
    }
    const trimmed = { ...entry, ended_at: formatStored(question.idleSince) };
    await invoke('update_time_entry', { timeEntry: trimmed });
    if (shown()) useMainStore.getState().addTimeEntry(trimmed);
  } catch (error) {
    logFailure('handling the time away')(error);
  }
}
