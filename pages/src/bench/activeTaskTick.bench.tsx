// What the main window's clocks cost on a large sprint: the active task bar's one-second redraw
// and the day strip's minute recompute, on a sprint of 600 tasks with 3 sub-tasks each (2,400
// rows) and 20,000 time entries. Prints React's commit time per tick and the renders of the task
// list and its rows (expected: none). Run with `npm run bench:tick`; it prints, it does not judge.
import { act, render } from '@testing-library/react';
import { Profiler, type ComponentType, type ProfilerOnRenderCallback } from 'react';
import { afterAll, it, vi } from 'vitest';
import { AccentColorProvider } from '../shared/ui/AccentColorProvider';
import type { Sprint, Task, TimeEntry } from '../shared/bridge/records';
import { formatStored, parseStored } from '../shared/time/stored';
import { MainPage } from '../windows/main/MainPage';
import { startMainPage } from '../windows/main/mainStart';
import { FakeBridge, contractResponder, installFakeChannel } from '../test/fakeBridge';

const counts = vi.hoisted(() => ({ rows: 0, list: 0 }));
/** React's render time per part of the page, summed since the last reset. */
const parts = vi.hoisted(() => new Map<string, number>());

/** A module's component wrapped in a Profiler that adds its render time to `parts`. */
const profiledPart = vi.hoisted(() => async (name: string, component: unknown) => {
  const { Profiler, createElement } = await import('react');
  const onRender = (_id: string, _phase: string, duration: number) => parts.set(name, (parts.get(name) ?? 0) + duration);
  return (props: object) => createElement(Profiler, { id: name, onRender }, createElement(component as never, props));
});

// Each row and the list count their renders; the row keeps its own comparison of props.
vi.mock('../features/taskList/TaskRow', async (importOriginal) => {
  const { memo, createElement } = await import('react');
  const original = await importOriginal<typeof import('../features/taskList/TaskRow')>();
  const row = original.TaskRow as unknown as { type: ComponentType<object>; compare: (a: object, b: object) => boolean };
  const Counted = (props: object) => {
    counts.rows++;
    return createElement(row.type, props);
  };
  return { ...original, TaskRow: memo(Counted, row.compare) };
});
vi.mock('../features/taskList/TaskList', async (importOriginal) => {
  const { createElement } = await import('react');
  const original = await importOriginal<typeof import('../features/taskList/TaskList')>();
  const Profiled = await profiledPart('task list', original.TaskList);
  const TaskList = (props: Parameters<typeof original.TaskList>[0]) => {
    counts.list++;
    return createElement(Profiled, props);
  };
  return { ...original, TaskList };
});
vi.mock('../features/taskList/HeaderBar', async (importOriginal) => {
  const original = await importOriginal<typeof import('../features/taskList/HeaderBar')>();
  return { ...original, HeaderBar: await profiledPart('header', original.HeaderBar) };
});
vi.mock('../features/tracking/DayTimeline', async (importOriginal) => {
  const original = await importOriginal<typeof import('../features/tracking/DayTimeline')>();
  return { ...original, StoreDayTimeline: await profiledPart('day strip', original.StoreDayTimeline) };
});
vi.mock('../features/tracking/ActiveTaskBar', async (importOriginal) => {
  const original = await importOriginal<typeof import('../features/tracking/ActiveTaskBar')>();
  return { ...original, ActiveTaskBar: await profiledPart('active task bar', original.ActiveTaskBar) };
});

const TOP = 600;
const SUBS = 3;
const ENTRIES = 20_000;
const NOW = '2026-06-15 10:00:20'; // 11:00 in London, inside the working day

const stamp = '2026-06-01 08:00:00';
const tasks: Task[] = [];
for (let i = 0; i < TOP; i++) {
  const id = 1000 + i;
  tasks.push({ id, sprint_id: 1, parent_task_id: null, text: `Task ${i}`, order: i, is_completed: false, is_blocked: false, time_spent_in_minutes: 0, time_estimate_in_minutes: 60, created_at: stamp, updated_at: stamp });
  for (let j = 0; j < SUBS; j++) {
    tasks.push({ id: 5000 + i * SUBS + j, sprint_id: 1, parent_task_id: id, text: `Sub-task ${i}.${j}`, order: j, is_completed: false, is_blocked: false, time_spent_in_minutes: 0, time_estimate_in_minutes: 30, created_at: stamp, updated_at: stamp });
  }
}
// Most entries lie on the days before (eight an hour, back from midnight); the last 12 are today's,
// ten minutes every quarter of an hour from 08:00 London time.
const entries: TimeEntry[] = [];
const midnight = parseStored('2026-06-14 23:00:00'); // London's midnight, in summer time
for (let i = 0; i < ENTRIES; i++) {
  const today = i >= ENTRIES - 12;
  const start = today ? parseStored('2026-06-15 07:00:00') + (i - (ENTRIES - 12)) * 15 * 60_000 : midnight - (ENTRIES - i) * 450_000;
  entries.push({ id: i + 1, task_id: tasks[i % tasks.length].id, note: null, created_at: formatStored(start), ended_at: formatStored(start + 10 * 60_000), updated_at: formatStored(start) });
}
const sprint: Sprint = {
  id: 1,
  is_current: true,
  active_task_id: 1000,
  active_task_started_at: '2026-06-15 09:30:00',
  active_task_note: 'Benchmark',
  created_at: stamp,
  updated_at: stamp,
};

const commits: { id: string; duration: number }[] = [];
const onRender: ProfilerOnRenderCallback = (id, _phase, actualDuration) => commits.push({ id, duration: actualDuration });

const lines: string[] = [];
afterAll(() => console.log(`\n${lines.join('\n')}\n`));

/** CPU time (user and system) of the process: unlike the wall clock, not lengthened when other
 * processes take the machine's cores. */
const cpuMs = ({ user, system }: NodeJS.CpuUsage) => (user + system) / 1000;

const stats = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(2)} ms, max ${sorted.at(-1)!.toFixed(2)} ms`;
};

it('prints the cost of one tick of the bar and of the strip', { timeout: 600_000 }, async () => {
  vi.useFakeTimers({ now: parseStored(NOW), toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date', 'requestAnimationFrame', 'cancelAnimationFrame'] });
  const bridge = new FakeBridge(
    contractResponder(
      {
        get_sprints: () => [sprint],
        js_get_latest_sprint: () => sprint,
        js_get_tasks: () => tasks,
        get_time_entries_for_sprint: () => entries,
      },
      (slot) => (slot === 'storeGet' ? { value: null } : slot === 'platform' ? { value: 'linux' } : undefined),
    ),
  );
  installFakeChannel(bridge);
  // The page's own start (as its entry runs it): the sprint is loaded and the minute clock of
  // the running figures starts.
  startMainPage();
  render(
    <Profiler id="page" onRender={onRender}>
      <AccentColorProvider>
        <MainPage />
      </AccentColorProvider>
    </Profiler>,
  );
  for (let i = 0; i < 20; i++) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10);
    });
  }
  const rowsAtLoad = counts.rows;
  const rowsDrawn = document.querySelectorAll('[data-id]').length;

  // Second ticks: from 10:00:20 to 10:00:50, before the minute turns.
  const tickMs: number[] = [];
  const tickCpu: number[] = [];
  counts.rows = 0;
  counts.list = 0;
  parts.clear();
  for (let i = 0; i < 30; i++) {
    commits.length = 0;
    const cpu = process.cpuUsage();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    tickCpu.push(cpuMs(process.cpuUsage(cpu)));
    tickMs.push(commits.reduce((sum, c) => sum + c.duration, 0));
  }
  const secondRows = counts.rows;
  const secondList = counts.list;

  const secondParts = new Map(parts);
  // Minute turns: each also carries that second's tick of the bar.
  const minuteMs: number[] = [];
  const minuteCpu: number[] = [];
  counts.rows = 0;
  counts.list = 0;
  parts.clear();
  for (let i = 0; i < 10; i++) {
    await act(async () => {
      await vi.advanceTimersByTimeAsync(60_000 - (Date.now() % 60_000) - 500);
    });
    commits.length = 0;
    const cpu = process.cpuUsage();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    minuteCpu.push(cpuMs(process.cpuUsage(cpu)));
    minuteMs.push(commits.reduce((sum, c) => sum + c.duration, 0));
  }

  lines.push(`sprint of ${TOP} tasks with ${SUBS} sub-tasks each (${tasks.length} rows, ${rowsDrawn} drawn; ${rowsAtLoad} row renders at load) and ${ENTRIES} time entries; jsdom, React development build`);
  lines.push(`bar, one-second tick: React commit ${stats(tickMs)}; CPU time of the whole tick (timers, React, effects) ${stats(tickCpu)}; task list renders ${secondList}, row renders ${secondRows} (over 30 ticks)`);
  lines.push(`strip, minute turn (with that second's bar tick): React commit ${stats(minuteMs)}; CPU time ${stats(minuteCpu)}; task list renders ${counts.list}, row renders ${counts.rows} (over 10 minutes)`);
  const byPart = (sums: Map<string, number>, n: number) =>
    [...sums].map(([name, sum]) => `${name} ${(sum / n).toFixed(2)} ms`).join(', ') || 'nothing';
  lines.push(`render time per second tick by part: ${byPart(secondParts, 30)}`);
  lines.push(`render time per minute turn by part: ${byPart(parts, 10)} (each minute turn measured with its second's tick)`);
  vi.useRealTimers();
});
