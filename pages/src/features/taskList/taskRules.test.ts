import { describe, expect, it } from 'vitest';
import type { Task, TaskNode, TimeEntry } from '../../shared/bridge/records';
import { applyArrangement, moveTask, type Arrangement } from './reorder';
import {
  estimateHours,
  estimateHoursText,
  hoursToMinutes,
  readEstimate,
  ESTIMATE_NOT_A_NUMBER,
  percentSpent,
  runningMinutesOn,
  spentHoursText,
  spentMinutes,
} from './taskFigures';
import { NO_TASKS_TEXT, emptyListText, filterTasks, noMatchText } from './taskSearch';
import { buildTaskTree, subtreeIds } from './taskTree';
import { withoutEntriesOf } from './entryIndex';
import { runningInterval, trackedSprintOf } from '../tracking/timers';
import { parseStored } from '../../shared/time/stored';
import type { Sprint } from '../../shared/bridge/records';
import { makeEntry, makeTask } from '../../test/records';

const task = (id: number, order: number, parent: number | null = null, text = `task ${id}`): Task =>
  makeTask({ id, order, parent_task_id: parent, text });

const entry = (taskId: number, from: string, to: string): TimeEntry =>
  makeEntry({ id: 0, task_id: taskId, created_at: `2026-06-15 ${from}`, ended_at: `2026-06-15 ${to}` });

/** id, parent and order of every task, top-level tasks each followed by their sub-tasks. */
const shape = (tree: readonly TaskNode[]) =>
  tree.flatMap((node) => [
    [node.id, node.parent_task_id, node.order],
    ...(node.children ?? []).map((child) => [child.id, child.parent_task_id, child.order]),
  ]);

describe('search filter', () => {
  const tree = buildTaskTree([
    task(1, 0, null, 'Fix AB'),
    task(2, 0, 1, 'unrelated'),
    task(3, 1, null, 'Misc'),
    task(4, 0, 3, 'abc'),
    task(5, 1, 3, 'other'),
    task(6, 2, null, 'Nothing here'),
    task(7, 3, null, 'Plain'),
    task(8, 0, 7, 'no match'),
  ]);

  it.each([
    ['ab', [1, 3]],
    ['AB', [1, 3]],
    ['', [1, 3, 6, 7]],
    ['zzz', []],
    ['match', [7]],
  ])('"%s" lists %j, in order, each with all its sub-tasks', (query, ids) => {
    const listed = filterTasks(tree, query);
    expect(listed.map((node) => node.id)).toEqual(ids);
    for (const node of listed) expect(node).toBe(tree.find((t) => t.id === node.id));
  });

  it('reads a node without a children member as having no sub-tasks', () => {
    expect(filterTasks([task(9, 0, null, 'New')], 'x')).toEqual([]);
    expect(filterTasks([task(9, 0, null, 'New')], 'ne').map((n) => n.id)).toEqual([9]);
  });
});

describe('row figures', () => {
  it.each([
    // estimate, spent, shown hours, estimate text, percentage
    [0, 45, '0.75', '0', 0],
    [90, 30, '0.50', '1.5', 34],
    [60, 1, '0.02', '1', 2],
    [60, 61, '1.02', '1', 102],
    [100, 7, '0.12', '1.6666666666666667', 7],
    [67, 0, '0', '1.1166666666666667', 0],
    [30, 120, '2', '0.5', 400],
    [60, 5, '0.08', '1', 9],
    [-30, 45, '0.75', '-0.5', 0],
  ])('estimate %s min with %s min spent shows %s/%s and %s%%', (estimate, spent, hours, estimateText, percent) => {
    expect(spentHoursText(spent)).toBe(hours);
    expect(estimateHoursText(estimate)).toBe(estimateText);
    expect(percentSpent(spent, estimate)).toBe(percent);
  });

  it('counts a parent with its sub-tasks one level down, a sub-task alone', () => {
    const [parent] = buildTaskTree([task(1, 0), task(2, 0, 1), task(3, 1, 1)]);
    const entries = [entry(1, '09:00:00', '09:30:59'), entry(2, '10:00:00', '10:45:00'), entry(3, '11:00:00', '11:10:00'), entry(4, '12:00:00', '13:00:00')];
    const of = (id: number) => entries.filter((e) => e.task_id === id);
    expect(spentMinutes(parent, of)).toBe(30 + 45 + 10);
    expect(spentMinutes(parent.children![0], of)).toBe(45);
    expect(spentMinutes(task(9, 0), of)).toBe(0);
  });

  // A timer started at 09:00:30 on task 2 (a sub-task of 1), read at the minutes given.
  it.each([
    ['the sub-task it runs on', 2, '09:50:29', 45 + 49],
    ['its parent', 1, '09:50:29', 30 + 45 + 10 + 49],
    ['its parent, a minute on', 1, '09:51:30', 30 + 45 + 10 + 51],
    ['a task it does not run on', 3, '09:50:29', 10],
    ['the parent, before the start (a clock set back)', 1, '08:00:00', 30 + 45 + 10],
  ])('the running timer counts towards %s', (_, id, now, minutes) => {
    const [parent] = buildTaskTree([task(1, 0), task(2, 0, 1), task(3, 1, 1)]);
    const entries = [entry(1, '09:00:00', '09:30:59'), entry(2, '10:00:00', '10:45:00'), entry(3, '11:00:00', '11:10:00')];
    const of = (taskId: number) => entries.filter((e) => e.task_id === taskId);
    const node = id === 1 ? parent : parent.children!.find((c) => c.id === id)!;
    const running = { taskId: 2, start: parseStored('2026-06-15 09:00:30') };
    expect(spentMinutes(node, of, running, parseStored(`2026-06-15 ${now}`))).toBe(minutes);
    expect(spentMinutes(node, of, null, parseStored(`2026-06-15 ${now}`))).toBe(minutes - runningMinutesOn(node, running, parseStored(`2026-06-15 ${now}`)));
  });

  it.each([
    ['1.5', 90],
    ['0.25', 15],
    ['0.3', 18],
    ['-0.5', -30],
    ['1.1', 66],
    ['0.01', 1],
    ['0', 0],
    ['2', 120],
  ])('typed hours %s store %s minutes', (typed, minutes) => {
    expect(hoursToMinutes(typed)).toBe(minutes);
  });

  it.each(['', '  ', 'abc', '1,5', 'Infinity'])('typed "%s" is no number of minutes', (typed) => {
    expect(hoursToMinutes(typed)).toBeNull();
  });

  it('opens the editor on 0 hours for no estimate, else the hours', () => {
    expect(estimateHours(0)).toBe(0);
    expect(estimateHours(90)).toBe(1.5);
  });
});

describe('applying a drop', () => {
  // 1 [10, 11], 2, 3 [30]
  const tree = () => buildTaskTree([task(1, 0), task(10, 0, 1), task(11, 1, 1), task(2, 1), task(3, 2), task(30, 0, 3)]);

  it('lifts a sub-task to the top level, numbering the top level and leaving a gap behind', () => {
    const [one, two, three] = tree();
    const lifted = one.children![0];
    const arrangement: Arrangement = {
      items: [{ ...lifted, children: [] }, { ...one, children: [one.children![1]] }, two, three],
      targetPath: [0],
    };
    const { tasks, places } = applyArrangement(tree(), arrangement);
    expect(shape(tasks)).toEqual([
      [10, null, 0],
      [1, null, 1],
      [11, 1, 1], // keeps its order: the gap remains
      [2, null, 2],
      [3, null, 3],
      [30, 3, 0],
    ]);
    // Only what moved is stored: 11 and 30 kept their places.
    expect(places).toEqual([
      { id: 10, parent_task_id: null, order: 0 },
      { id: 1, parent_task_id: null, order: 1 },
      { id: 2, parent_task_id: null, order: 2 },
      { id: 3, parent_task_id: null, order: 3 },
    ]);
  });

  it('puts a top-level task into a group and numbers that group only', () => {
    const [one, two, three] = tree();
    const arrangement: Arrangement = {
      items: [{ ...one, children: [one.children![0], two, one.children![1]] }, three],
      targetPath: [0, 1],
    };
    const { tasks, places } = applyArrangement(tree(), arrangement);
    expect(shape(tasks)).toEqual([
      [1, null, 0],
      [10, 1, 0],
      [2, 1, 1],
      [11, 1, 2],
      [3, null, 1],
      [30, 3, 0],
    ]);
    expect(places).toEqual([
      { id: 2, parent_task_id: 1, order: 1 },
      { id: 11, parent_task_id: 1, order: 2 },
      { id: 3, parent_task_id: null, order: 1 },
    ]);
    expect(tasks[0].children![1]).not.toHaveProperty('children');
  });

  it('under a search keeps hidden tasks in their places and fills the listed places', () => {
    // 2 is hidden: the list shows 1 [10, 11] and 3 [30]; 3 is dragged above 1.
    const [one, , three] = tree();
    const listed = new Set([1, 3]);
    const { tasks, places } = applyArrangement(tree(), { items: [three, one], targetPath: [0] }, listed);
    expect(shape(tasks)).toEqual([
      [3, null, 0],
      [30, 3, 0],
      [2, null, 1],
      [1, null, 2],
      [10, 1, 0],
      [11, 1, 1],
    ]);
    expect(places).toEqual([
      { id: 3, parent_task_id: null, order: 0 },
      { id: 1, parent_task_id: null, order: 2 },
    ]); // 2 kept its number: not written
  });

  it('under a search a task lifted out of its group takes a place after the last listed one', () => {
    // 3 is hidden; 11 leaves group 1.
    const [one, two] = tree();
    const listed = new Set([1, 2]);
    const items = [{ ...one, children: [one.children![0]] }, two, { ...one.children![1], children: [] }];
    const { tasks, places } = applyArrangement(tree(), { items, targetPath: [2] }, listed);
    expect(shape(tasks).filter(([, parent]) => parent === null)).toEqual([
      [1, null, 0],
      [2, null, 1],
      [3, null, 2],
      [11, null, 3],
    ]);
    expect(places).toEqual([{ id: 11, parent_task_id: null, order: 3 }]);
  });

  it('keeps the objects of tasks whose values did not change', () => {
    const before = tree();
    const [one, two, three] = before;
    const { tasks, places } = applyArrangement(before, { items: [one, three, two], targetPath: [1] });
    expect(tasks[0]).toBe(one);
    expect(places.map((p) => p.id)).toEqual([3, 2]);
    expect(tasks[1]).not.toBe(three);
    expect(tasks[1].children![0]).toBe(three.children![0]);
  });
});

describe('keyboard moves', () => {
  const tree = () => buildTaskTree([task(1, 0), task(10, 0, 1), task(11, 1, 1), task(2, 1), task(3, 2)]);
  const ids = (a: Arrangement | null) =>
    a && [a.items.map((n) => [n.id, (n.children ?? []).map((c) => c.id)]), a.targetPath];

  it.each([
    ['up', 2, [[[2, []], [1, [10, 11]], [3, []]], [0]]],
    ['down', 2, [[[1, [10, 11]], [3, []], [2, []]], [2]]],
    ['up', 1, null],
    ['down', 3, null],
    ['in', 2, [[[1, [10, 11, 2]], [3, []]], [0, 2]]],
    ['in', 1, null], // the first has nobody above
    ['in', 3, [[[1, [10, 11]], [2, [3]]], [1, 0]]],
    ['out', 1, null],
    ['up', 11, [[[1, [11, 10]], [2, []], [3, []]], [0, 0]]],
    ['up', 10, null],
    ['down', 11, null],
    ['in', 10, null],
    ['out', 10, [[[1, [11]], [10, []], [2, []], [3, []]], [1]]],
  ] as const)('%s on task %s', (move, id, expected) => {
    expect(ids(moveTask(tree(), id, move))).toEqual(expected);
  });

  it('does not move a task with sub-tasks into another group', () => {
    const withKids = buildTaskTree([task(2, 0), task(1, 1), task(10, 0, 1)]);
    expect(moveTask(withKids, 1, 'in')).toBeNull();
  });

  it('a keyboard move renumbers like a drop', () => {
    const before = tree();
    const { tasks } = applyArrangement(before, moveTask(before, 11, 'out')!);
    expect(shape(tasks)).toEqual([
      [1, null, 0],
      [10, 1, 0],
      [11, null, 1],
      [2, null, 2],
      [3, null, 3],
    ]);
  });
});

describe('reading a typed estimate', () => {
  it.each([
    ['1.5', { minutes: 90 }],
    ['  2 ', { minutes: 120 }],
    ['0', { minutes: 0 }],
    ['.5', { minutes: 30 }],
    ['10000', { minutes: 600_000 }],
    ['', { unchanged: true }],
    ['   ', { unchanged: true }],
    // Numbers outside the bounds are read; the core refuses them when they are stored.
    ['-3', { minutes: -180 }],
    ['10000.01', { minutes: 600_001 }],
    ['1e10', { minutes: 2_147_483_647 }],
    ['-1e300', { minutes: -2_147_483_648 }],
    ['abc', { refusal: ESTIMATE_NOT_A_NUMBER }],
    ['1,5', { refusal: ESTIMATE_NOT_A_NUMBER }],
    ['0x10', { refusal: ESTIMATE_NOT_A_NUMBER }],
    ['Infinity', { refusal: ESTIMATE_NOT_A_NUMBER }],
    ['1.5h', { refusal: ESTIMATE_NOT_A_NUMBER }],
  ])('"%s" → %j', (typed, reading) => {
    expect(readEstimate(typed)).toEqual(reading);
  });
});

describe('what is tracked', () => {
  const sprint = (id: number, taskId: number | null, startedAt: string | null): Sprint => ({
    id,
    is_current: false,
    active_task_id: taskId,
    active_task_started_at: startedAt,
    active_task_note: null,
    created_at: '2026-06-01 08:00:00',
    updated_at: '2026-06-01 08:00:00',
  });

  it.each([
    ['no sprint tracks', [sprint(1, null, null), sprint(2, null, null)], null],
    ['an older sprint tracks while a newer one is shown', [sprint(3, null, null), sprint(2, 7, '2026-06-15 09:00:00')], 2],
    ['a task without a start is not running', [sprint(1, 7, null)], null],
    ['a start whose task was deleted is not running', [sprint(1, null, '2026-06-15 09:00:00')], null],
    ['of two, the one started last', [sprint(1, 7, '2026-06-15 10:00:00'), sprint(2, 8, '2026-06-15 09:00:00')], 1],
    ['of two started at once, the newer sprint', [sprint(1, 7, '2026-06-15 10:00:00'), sprint(2, 8, '2026-06-15 10:00:00')], 2],
  ])('%s', (_, sprints, expected) => {
    expect(trackedSprintOf(sprints)?.id ?? null).toBe(expected);
  });

  it('reads the running interval of the tracked sprint, none for an unreadable start', () => {
    expect(runningInterval(sprint(1, 7, '2026-06-15 09:00:00'))).toEqual({ taskId: 7, start: parseStored('2026-06-15 09:00:00') });
    expect(runningInterval(sprint(1, 7, 'yesterday'))).toBeNull();
    expect(runningInterval(null)).toBeNull();
  });
});

describe('a deleted task', () => {
  const tree = buildTaskTree([task(1, 0), task(2, 0, 1), task(3, 1, 1), task(4, 1)]);

  it.each([
    ['a parent takes its sub-tasks', 1, [1, 2, 3]],
    ['a sub-task goes alone', 2, [2]],
    ['a task not listed is its own id', 9, [9]],
  ])('%s', (_, id, ids) => {
    expect(subtreeIds(tree, id)).toEqual(ids);
  });

  it('takes its entries out of the list, which stays the same list when none goes', () => {
    const entries = [entry(1, '09:00:00', '09:30:00'), entry(2, '10:00:00', '10:30:00'), entry(4, '11:00:00', '11:30:00')];
    expect(withoutEntriesOf(entries, [1, 2, 3]).map((e) => e.task_id)).toEqual([4]);
    expect(withoutEntriesOf(entries, [9])).toBe(entries);
  });
});

describe('an empty list says why', () => {
  const tree = buildTaskTree([task(1, 0, null, 'Fix AB')]);
  it.each([
    ['a sprint without tasks', [] as TaskNode[], '', NO_TASKS_TEXT],
    ['a sprint without tasks, searched', [] as TaskNode[], 'ab', NO_TASKS_TEXT],
    ['a search that matches nothing', tree, 'zz', noMatchText('zz')],
    ['a search that matches', tree, 'ab', null],
    ['no search', tree, '', null],
  ])('%s', (_, tasks, query, text) => {
    expect(emptyListText(tasks, query)).toBe(text);
  });
});
