import { useCallback, useEffect, useRef, useState } from 'react';
import { useAccentColor } from '../../components/AccentColorProvider';
import { PlatformContainer } from '../../components/PlatformContainer';
import { invoke, listen, type Unlisten } from '../../lib/bridge';
import type { Sprint, Task } from '../../lib/records';

export interface ReceivedEvent {
  name: string;
  payload: unknown;
}

declare global {
  interface Window {
    /** The most recent events this page received, oldest first (read by end-to-end tests). */
    __quenlarkEvents?: ReceivedEvent[];
    /** True once the page's event subscriptions are in place. */
    __quenlarkReady?: boolean;
  }
}

const KEPT_EVENTS = 50;

interface SprintLoadPayload {
  sprintId?: number | null;
}

interface TaskGroup {
  task: Task;
  children: Task[];
}

const byOrder = (a: Task, b: Task) => a.order - b.order;

/** Top-level tasks with their sub-tasks, both by `order`; orphaned sub-tasks are left out. */
function groupTasks(tasks: Task[]): TaskGroup[] {
  return tasks
    .filter((task) => task.parent_task_id === null)
    .sort(byOrder)
    .map((task) => ({
      task,
      children: tasks.filter((child) => child.parent_task_id === task.id).sort(byOrder),
    }));
}

function describePayload(payload: unknown): string {
  return payload === null || payload === undefined ? 'no payload' : JSON.stringify(payload);
}

export function MainPage() {
  const { accentConfig } = useAccentColor();
  const [sprint, setSprint] = useState<Sprint | null>(null);
  const [tasks, setTasks] = useState<Task[] | null>(null);
  const [events, setEvents] = useState<ReceivedEvent[]>([]);
  // Only the most recently started load may fill the page.
  const latestLoad = useRef(0);

  const loadSprint = useCallback(async (sprintId: number | null) => {
    const load = ++latestLoad.current;
    try {
      const loaded = sprintId
        ? await invoke<Sprint>('get_sprint', { sprintId })
        : await invoke<Sprint>('js_get_latest_sprint');
      if (load !== latestLoad.current) return;
      setSprint(loaded);
      const sprintTasks = await invoke<Task[]>('js_get_tasks', { sprintId: loaded.id });
      if (load !== latestLoad.current) return;
      setTasks(sprintTasks);
    } catch (error) {
      // Pages show the user nothing of a failed command; the console keeps the reason.
      console.error('could not load the sprint:', error);
    }
  }, []);

  useEffect(() => {
    let live = true;
    const unlistens: Unlisten[] = [];
    window.__quenlarkEvents = [];
    window.__quenlarkReady = false;

    const record = (name: string, payload: unknown) => {
      const kept = [...(window.__quenlarkEvents ?? []), { name, payload }].slice(-KEPT_EVENTS);
      window.__quenlarkEvents = kept;
      setEvents(kept);
    };

    const subscriptions: Array<[string, (payload: unknown) => void]> = [
      [
        'sprint:load',
        (payload) => {
          record('sprint:load', payload);
          // An absent or zero id means the latest sprint.
          void loadSprint((payload as SprintLoadPayload | null)?.sprintId ?? null);
        },
      ],
      ['task:new', (payload) => record('task:new', payload)],
      ['task:find', (payload) => record('task:find', payload)],
    ];

    void loadSprint(null);
    (async () => {
      for (const [name, handler] of subscriptions) {
        try {
          const unlisten = await listen(name, handler);
          if (!live) {
            unlisten();
            return;
          }
          unlistens.push(unlisten);
        } catch (error) {
          console.error(`could not subscribe to "${name}":`, error);
        }
      }
      if (live) window.__quenlarkReady = true;
    })();

    return () => {
      live = false;
      unlistens.forEach((unlisten) => unlisten());
      window.__quenlarkReady = false;
    };
  }, [loadSprint]);

  const groups = tasks ? groupTasks(tasks) : [];

  return (
    <div className="flex h-screen flex-col text-neutral-900 dark:text-neutral-100">
      <header
        data-drag-region
        className="select-none border-b border-neutral-300 bg-neutral-100 dark:border-neutral-700 dark:bg-neutral-900"
      >
        <PlatformContainer className="flex items-center gap-3 px-4 py-3" darwin="ml-16">
          <h1 className="text-base font-semibold">Quenlark</h1>
          <span
            className={`rounded-md px-2 py-0.5 text-sm font-medium ${
              accentConfig?.bg ?? 'bg-neutral-300 dark:bg-neutral-700'
            }`}
            aria-live="polite"
          >
            {sprint ? `Sprint #${sprint.id}` : 'Loading sprint…'}
          </span>
        </PlatformContainer>
      </header>

      <main className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto p-4">
        <section aria-labelledby="tasks-heading" className="rounded-lg bg-white p-4 shadow-sm dark:bg-neutral-700">
          <h2 id="tasks-heading" className="text-lg font-semibold">
            Tasks
          </h2>
          <p className="text-sm text-neutral-600 dark:text-neutral-300" data-testid="task-count">
            {tasks === null
              ? 'Loading tasks…'
              : `${tasks.length} ${tasks.length === 1 ? 'task' : 'tasks'}`}
          </p>
          {groups.length > 0 && (
            <ul aria-label="Tasks of the sprint" className="mt-2 divide-y divide-neutral-200 dark:divide-neutral-600">
              {groups.map(({ task, children }) => (
                <li key={task.id} className="py-1.5">
                  <span className={task.is_completed ? 'line-through opacity-60' : undefined}>{task.text}</span>
                  {children.length > 0 && (
                    <ul aria-label={`Sub-tasks of ${task.text}`} className="ml-5 mt-1 space-y-1 text-sm">
                      {children.map((child) => (
                        <li key={child.id} className={child.is_completed ? 'line-through opacity-60' : undefined}>
                          {child.text}
                        </li>
                      ))}
                    </ul>
                  )}
                </li>
              ))}
            </ul>
          )}
        </section>

        <section aria-labelledby="events-heading" className="rounded-lg bg-white p-4 shadow-sm dark:bg-neutral-700">
          <h2 id="events-heading" className="text-lg font-semibold">
            Events received
          </h2>
          {events.length === 0 ? (
            <p className="text-sm text-neutral-600 dark:text-neutral-300">None yet.</p>
          ) : (
            <ol aria-label="Events received" aria-live="polite" className="mt-2 space-y-1 font-mono text-sm">
              {events.map((event, index) => (
                <li key={index}>
                  <span className="font-semibold">{event.name}</span>{' '}
                  <span className="text-neutral-600 dark:text-neutral-300">{describePayload(event.payload)}</span>
                </li>
              ))}
            </ol>
          )}
        </section>
      </main>
    </div>
  );
}
