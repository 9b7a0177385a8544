// The main window's watch on the session's idle time while a task is tracked: fed by the shell's
// "session:idle" reports, it holds the absence to ask about once the user is back, and carries
// out the answer with the tracking commands.
import { create } from 'zustand';
import { invoke } from '../../shared/bridge/contract';
import type { Task } from '../../shared/bridge/records';
import { readStoredSettings } from '../../shared/settings/settings';
import { IDLE_WATCH_START, idleReport, idleThresholdMinutes, type IdleChoice, type IdleReturn, type IdleWatch } from './idle';
import { formatStored, parseStored } from '../../shared/time/stored';
import { quotedName } from '../../shared/notices/failureText';
import { expectedTimer } from './trackingPress';
import { useMainStore } from '../taskList/mainStore';
import { loadSprint } from '../taskList/loadSprint';
import { logFailure } from '../../shared/notices/logFailure';
import { showNotSaved } from '../../shared/notices/notices';
import { useMainSettings } from '../../shared/settings/mainSettings';
import { inTurn, showTimerChanges, trackedSprint } from './trackingActions';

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

/**
 * Carries out the answer, in its turn among the tracking presses; the question closes at once.
 * The answer names the timer it was asked about (its task and start): one the terminal or the
 * tray stopped or started again meanwhile is refused and said, and what is stored is shown.
 */
export async function answerIdle(choice: IdleChoice): Promise<void> {
  const question = useIdleWatch.getState().question;
  useIdleWatch.setState({ question: null });
  if (!question || choice === 'keep') return;
  const store = useMainStore.getState();
  const { activeTask } = store;
  const sprint = trackedSprint();
  const timer = expectedTimer(sprint);
  // Tracking changed meanwhile (stopped, or another task): the answer no longer applies.
  if (!timer || !activeTask || activeTask.id !== question.task.id || timer.taskId !== activeTask.id) return;
  const carryOn = choice === 'discard-continue';
  if (!carryOn) store.setActiveTask(null);
  await inTurn(async () => {
    try {
      // Discarded, the entry ends where the absence began (none is kept when nothing is left
      // of it) and, carried on, the task is tracked again from now: one write in the core.
      const change =
        choice === 'stop'
          ? await invoke('stop_tracking', timer)
          : await invoke('discard_idle_time', { ...timer, idleSince: formatStored(question.idleSince), carryOn });
      showTimerChanges([change]);
    } catch (error) {
      showNotSaved(`answering the question about the time away from ${quotedName(activeTask.text)}`, error);
      await loadSprint(useMainStore.getState().sprint?.id ?? null);
    }
  });
}
