// The bar across the bottom of the main window while a task is tracked: its name, the note kept
// on the sprint, the running time, the stop button and the menu that moves the start. The start,
// the note and the active task live on the sprint record; the bar writes them whole with
// js_update_sprint and stops with js_toggle_active_task.
import { Transition } from '@headlessui/react';
import { useRef, useState } from 'react';
import { invoke } from '../lib/contract';
import type { Task } from '../lib/records';
import { previousEntryEnd } from '../lib/time/entryOverlap';
import { START_ADJUSTMENTS, adjustedStart, type StartAdjustment } from '../lib/time/startAdjustment';
import { logFailure, useMainStore } from '../store/mainStore';
import { useMainSettings } from '../store/mainSettings';
import { useAccentColor } from './AccentColorProvider';
import { Dropdown, DropdownGroup, DropdownItem } from './Dropdown';
import { ElapsedTime } from './activeTaskBar/ElapsedTime';
import { NoteArea } from './activeTaskBar/NoteArea';
import { StopButton } from './activeTaskBar/StopButton';

export function ActiveTaskBar() {
  const activeTask = useMainStore((state) => state.activeTask);
  const sprint = useMainStore((state) => state.sprint);
  // A stored settings object replaces the defaults whole: without the key, no animations.
  const showAnimations = useMainSettings((state) => state.settings.showAnimations === true);
  const { accentConfig } = useAccentColor();
  const [editorOpen, setEditorOpen] = useState(false);
  const [editorText, setEditorText] = useState('');

  // While the bar leaves, it still shows the task that was stopped.
  const lastTask = useRef<Task | null>(null);
  if (activeTask) lastTask.current = activeTask;
  const shownTask = activeTask ?? lastTask.current;

  const stop = () => {
    const state = useMainStore.getState();
    if (!state.sprint) {
      console.error('No sprint');
      return;
    }
    const previousTask = state.activeTask;
    if (!previousTask) return;
    state.toggleActiveTask(previousTask);
    invoke('js_toggle_active_task', { previousTask, newTask: null, sprint: state.sprint }).then(([updated, entry]) => {
      const store = useMainStore.getState();
      store.setSprint(updated);
      setEditorText('');
      if (entry) store.addTimeEntry(entry);
    }, logFailure('js_toggle_active_task'));
  };

  const saveNote = (text: string) => {
    const current = useMainStore.getState().sprint;
    if (!current) return;
    const updated = { ...current, active_task_note: text };
    useMainStore.getState().setSprint(updated);
    // A failed save leaves the editor open with the text typed.
    invoke('js_update_sprint', { sprint: updated }).then(() => setEditorOpen(false), logFailure('js_update_sprint'));
  };

  const cancelNote = () => {
    setEditorOpen(false);
    setEditorText(useMainStore.getState().sprint?.active_task_note ?? '');
  };

  const adjust = (adjustment: StartAdjustment) => {
    const current = useMainStore.getState().sprint;
    if (!current) return;
    const earliest = previousEntryEnd(useMainStore.getState().timeEntries, current.active_task_started_at);
    const start = adjustedStart(current.active_task_started_at, adjustment, Date.now(), earliest);
    if (start === null) return;
    const updated = { ...current, active_task_started_at: start };
    useMainStore.getState().setSprint(updated);
    invoke('js_update_sprint', { sprint: updated }).then(() => setEditorOpen(false), logFailure('js_update_sprint'));
  };

  return (
    <Transition
      show={activeTask !== null}
      enter="transition duration-100 ease-out"
      enterFrom="scale-0 opacity-0"
      enterTo="scale-100 opacity-100"
      leave="transition duration-75 ease-in"
      leaveFrom="scale-100 opacity-100"
      leaveTo="scale-0 opacity-0"
    >
      {/* A fixed height with layout and size containment: the running time's text changes every
          second, and without it each change lays out and walks the whole page, task list included
          (tens of milliseconds a second on a sprint of thousands of rows). */}
      <section
        aria-label="Active task"
        data-testid="active-task-bar"
        className="fixed inset-x-0 bottom-0 z-10 flex h-20 items-center gap-2 bg-white p-4 [contain:layout_size_style] text-neutral-900 shadow-lg dark:bg-neutral-800 dark:text-neutral-100"
      >
        <StopButton onStop={stop} showAnimations={showAnimations} accent={accentConfig} />
        <div className="min-w-0 flex-1 tracking-tighter">
          <div className="truncate text-sm font-semibold" data-testid="active-task-name">
            {shownTask?.text ?? ''}
          </div>
          <NoteArea
            sprint={sprint}
            editorOpen={editorOpen}
            editorText={editorText}
            onOpen={() => setEditorOpen(true)}
            onChange={setEditorText}
            onSave={saveNote}
            onCancel={cancelNote}
          />
        </div>
        <ElapsedTime start={sprint?.active_task_started_at} />
        <Dropdown direction="up" buttonLabel="Adjust the tracked time" className="text-neutral-700 dark:bg-neutral-700 dark:text-neutral-100">
          <DropdownGroup>
            {START_ADJUSTMENTS.map((adjustment) => (
              <DropdownItem
                key={adjustment.label}
                onSelect={() => adjust(adjustment)}
                className={({ highlighted }) => (highlighted ? 'bg-neutral-100 dark:bg-neutral-600' : '')}
              >
                {adjustment.label}
              </DropdownItem>
            ))}
          </DropdownGroup>
        </Dropdown>
      </section>
    </Transition>
  );
}
