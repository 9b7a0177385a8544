// The bar across the bottom of the main window while a task is tracked, in whatever sprint: its
// name, the note kept on the sprint that tracks it, the running time, the stop button and the
// menu that moves the start. The start, the note and the active task live on the tracked
// sprint's record (trackingStore.ts); the store's tracking actions write them and stop the
// tracking (trackingActions.ts).
import { useRef, useState } from 'react';
import type { Task } from '../../shared/bridge/records';
import { formatLondon } from '../../shared/time/london';
import { START_ADJUSTMENTS, type StartAdjustment } from '../../shared/time/startAdjustment';
import { parseStored } from '../../shared/time/stored';
import { showStatus } from '../../shared/notices/notices';
import { useMainStore } from '../taskList/mainStore';
import { useTracking } from './trackingStore';
import { adjustStart, saveNote as storeNote, stopTracking } from './trackingActions';
import { useMainSettings } from '../../shared/settings/mainSettings';
import { useAccentColor } from '../../shared/ui/AccentColorProvider';
import { Dropdown, DropdownGroup, DropdownItem } from '../../shared/ui/Dropdown';
import { ElapsedTime } from './activeTaskBar/ElapsedTime';
import { NoteArea } from './activeTaskBar/NoteArea';
import { StopButton } from './activeTaskBar/StopButton';
import { INERT, useLeaving } from '../../shared/ui/useLeaving';

// Grows in from nothing while fading in (100 ms) and leaves shrinking and fading out (75 ms), as
// CSS animations the bar runs by itself. The menu library's transition, stopped within its first
// frames, could leave the bar behind shrunk to nothing with its stop button still taking clicks
// and read out by screen readers. With reduced motion the bar comes and goes at once.
const ENTER = 'animate-bar-in motion-reduce:animate-none';
const LEAVE = 'animate-bar-out pointer-events-none motion-reduce:hidden';
/** How long a stopped task's bar stays on screen to shrink away. */
export const BAR_LEAVE_MS = 75;

/** What an "Add" that met the previous entry did. */
export function addedUpToText(minutes: number, start: number): string {
  const amount = minutes === 1 ? '1 minute' : `${minutes} minutes`;
  return `Added ${amount}: the previous entry ends at ${formatLondon(start, 'p')} London time.`;
}

export function ActiveTaskBar() {
  const activeTask = useMainStore((state) => state.activeTask);
  // The sprint that tracks the task, which need not be the one on display.
  const sprint = useTracking((state) => state.sprint);
  // A stored settings object replaces the defaults whole: without the key, no animations.
  const showAnimations = useMainSettings((state) => state.settings.showAnimations === true);
  const { accentConfig } = useAccentColor();
  const [editorOpen, setEditorOpen] = useState(false);
  const [editorText, setEditorText] = useState('');
  // A start on its way: the row's press shows the task at once, but the sprint that will track
  // it (its start and note) comes with the answer, which a busy database can hold for seconds.
  const pending = activeTask !== null && sprint?.active_task_id !== activeTask.id;

  // While the bar leaves, it still shows the task that was stopped.
  const lastTask = useRef<Task | null>(null);
  if (activeTask) lastTask.current = activeTask;
  const shownTask = activeTask ?? lastTask.current;
  const shown = activeTask !== null;
  const leaving = useLeaving(shown, BAR_LEAVE_MS);

  const stop = () => {
    void stopTracking().then(() => setEditorText(''));
  };

  // A refused save leaves the editor open with the text typed.
  const saveNote = (text: string) => {
    void storeNote(text).then((stored) => stored && setEditorOpen(false));
  };

  const cancelNote = () => {
    setEditorOpen(false);
    setEditorText(useTracking.getState().sprint?.active_task_note ?? '');
  };

  const adjust = (adjustment: StartAdjustment) => {
    const before = parseStored(useTracking.getState().sprint?.active_task_started_at);
    void adjustStart(adjustment).then((stored) => {
      if (!stored) return;
      setEditorOpen(false);
      // Time added stops at the end of the previous entry: say how much it came to.
      const after = parseStored(useTracking.getState().sprint?.active_task_started_at);
      const added = Math.round((before - after) / 60_000);
      if (adjustment.minutes > 0 && Number.isFinite(added) && added < adjustment.minutes) {
        showStatus(addedUpToText(added, after));
      }
    });
  };

  if (!shown && !leaving) return null;
  // A fixed height with layout and size containment: the running time's text changes every
  // second, and without it each change lays out and walks the whole page, task list included
  // (tens of milliseconds a second on a sprint of thousands of rows).
  return (
    <section
      aria-label="Active task"
      data-testid="active-task-bar"
      className={`fixed inset-x-0 bottom-0 z-10 flex h-20 items-center gap-2 bg-white p-4 [contain:layout_size_style] text-neutral-900 shadow-lg dark:bg-neutral-800 dark:text-neutral-100 ${shown ? ENTER : LEAVE}`}
      {...(shown ? {} : INERT)}
    >
      <StopButton onStop={stop} showAnimations={showAnimations} accent={accentConfig} />
      <div className="min-w-0 flex-1 tracking-tighter">
        <div dir="auto" title={shownTask?.text || undefined} className="truncate text-sm font-semibold" data-testid="active-task-name">
          {shownTask?.text ?? ''}
        </div>
        <NoteArea
          sprint={sprint}
          pending={pending}
          editorOpen={editorOpen}
          editorText={editorText}
          onOpen={() => setEditorOpen(true)}
          onChange={setEditorText}
          onSave={saveNote}
          onCancel={cancelNote}
        />
      </div>
      <ElapsedTime start={pending ? null : sprint?.active_task_started_at} />
      <Dropdown direction="up" buttonLabel="Adjust the tracked time" className="text-neutral-700 dark:bg-neutral-700 dark:text-neutral-100">
        <DropdownGroup>
          {START_ADJUSTMENTS.map((adjustment) => (
            <DropdownItem
              key={adjustment.label}
              disabled={pending}
              onSelect={() => adjust(adjustment)}
              className={({ highlighted }) => (highlighted ? 'bg-neutral-100 dark:bg-neutral-600' : '')}
            >
              {adjustment.label}
            </DropdownItem>
          ))}
        </DropdownGroup>
      </Dropdown>
    </section>
  );
}
