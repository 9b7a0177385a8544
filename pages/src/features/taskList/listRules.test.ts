import { describe, expect, it } from 'vitest';
import { arrangementOf, moveOver, placeText, pullTo, shiftLevel, startPull } from './listDrag';
import type { Task, TaskNode } from '../../shared/bridge/records';
import { filterTasks, searchIndex } from './taskSearch';
import { visibleRows } from './taskRows';
import { buildTaskTree } from './taskTree';
import { makeTask } from '../../test/records';

const task = (id: number, order: number, parent: number | null = null, text = `task ${id}`): Task =>
  makeTask({ id, order, parent_task_id: parent, text });

// 1 [10, 11], 2, 3 [30]
const tree = () =>
  buildTaskTree([task(1, 0, null, 'Fix AB'), task(10, 0, 1), task(11, 1, 1), task(2, 1, null, 'Misc'), task(3, 2), task(30, 0, 3, 'abc')]);

/** The tree as ids: [id, [sub-task ids]] per top-level task. */
const ids = (items: readonly TaskNode[] | null) => items && items.map((n) => [n.id, (n.children ?? []).map((c) => c.id)]);

describe('rows as drawn', () => {
  const row = (r: ReturnType<typeof visibleRows>[number]) => [r.task.id, r.depth, r.parentId, r.index, r.setSize, r.hasChildren];

  it.each([
    ['everything', '', [], [[1, 0, null, 0, 3, true], [10, 1, 1, 0, 2, false], [11, 1, 1, 1, 2, false], [2, 0, null, 1, 3, false], [3, 0, null, 2, 3, true], [30, 1, 3, 0, 1, false]]],
    ['a collapsed group hides its sub-tasks only', '', [1], [[1, 0, null, 0, 3, true], [2, 0, null, 1, 3, false], [3, 0, null, 2, 3, true], [30, 1, 3, 0, 1, false]]],
    ['a search counts the listed siblings', 'ab', [], [[1, 0, null, 0, 2, true], [10, 1, 1, 0, 2, false], [11, 1, 1, 1, 2, false], [3, 0, null, 1, 2, true], [30, 1, 3, 0, 1, false]]],
    ['a search and a collapsed group', 'AB', [3], [[1, 0, null, 0, 2, true], [10, 1, 1, 0, 2, false], [11, 1, 1, 1, 2, false], [3, 0, null, 1, 2, true]]],
    ['nothing matches', 'zzz', [], []],
  ] as const)('%s', (_case, query, collapsed, expected) => {
    expect(visibleRows(tree(), query, new Set(collapsed)).map(row)).toEqual(expected);
  });

  it('a tree of one task that lost its sub-tasks list reads as a row without a group', () => {
    const bare: TaskNode = { ...task(5, 0) };
    expect(visibleRows([bare], '', new Set()).map(row)).toEqual([[5, 0, null, 0, 1, false]]);
  });

  it('the search index is made once per tree and follows a new tree', () => {
    const t = tree();
    expect(searchIndex(t)).toBe(searchIndex(t));
    expect(filterTasks(t, 'MISC').map((n) => n.id)).toEqual([2]);
    const renamed = t.map((n) => (n.id === 2 ? { ...n, text: 'Other' } : n));
    expect(filterTasks(renamed, 'misc')).toEqual([]);
  });
});

describe('dragging over rows', () => {
  const none = new Set<number>();
  it.each([
    // [case, dragged, over, downward, collapsed, expected]
    ['down over a collapsed sibling: after it', 2, 3, true, new Set([3]), [[1, [10, 11]], [3, [30]], [2, []]]],
    ['up over a sibling: before it', 3, 2, false, none, [[1, [10, 11]], [3, [30]], [2, []]]],
    ['down over an expanded group: its first sub-task', 2, 3, true, none, [[1, [10, 11]], [3, [2, 30]]]],
    ['up over a sub-task from below: into the group, before it', 2, 11, false, none, [[1, [10, 2, 11]], [3, [30]]]],
    ['a sub-task down over its sibling', 10, 11, true, none, [[1, [11, 10]], [2, []], [3, [30]]]],
    ['a sub-task up over its group head: before it at the top', 10, 1, false, none, [[10, []], [1, [11]], [2, []], [3, [30]]]],
    ['a sub-task down over the next top-level task: before it at the top', 11, 2, true, none, [[1, [10]], [11, []], [2, []], [3, [30]]]],
    ['a task with sub-tasks over a sub-task: its parent\'s place', 3, 11, false, none, [[3, [30]], [1, [10, 11]], [2, []]]],
    ['a task with sub-tasks down over a collapsed group: after it', 1, 3, true, new Set([3]), [[2, []], [3, [30]], [1, [10, 11]]]],
    ['over itself: nothing', 2, 2, true, none, null],
  ] as const)('%s', (_case, drag, over, downward, collapsed, expected) => {
    expect(ids(moveOver(tree(), drag, over, collapsed, downward))).toEqual(expected);
  });

  it('a task moved down over an expanded group head goes in first', () => {
    const t = buildTaskTree([task(2, 0), task(1, 1), task(10, 0, 1)]);
    expect(ids(moveOver(t, 2, 1, new Set(), true))).toEqual([[1, [2, 10]]]);
    expect(moveOver(t, 2, 1, new Set(), true)![0].children![0].parent_task_id).toBe(1);
    // collapsed: it only passes the group
    expect(ids(moveOver(t, 2, 1, new Set([1]), true))).toEqual([[1, [10]], [2, []]]);
  });

  it.each([
    ['right: the last sub-task of the sibling above', 2, 'right', none, [[1, [10, 11, 2]], [3, [30]]]],
    ['right: not into a collapsed group', 2, 'right', new Set([1]), null],
    ['right: not for the first of its siblings', 1, 'right', none, null],
    ['right: not for a task with sub-tasks', 3, 'right', none, null],
    ['right: a sub-task stays (two levels)', 11, 'right', none, null],
    ['left: the last sub-task leaves, right after its group', 11, 'left', none, [[1, [10]], [11, []], [2, []], [3, [30]]]],
    ['left: not for a sub-task with siblings below it', 10, 'left', none, null],
    ['left: a top-level task stays', 2, 'left', none, null],
  ] as const)('%s', (_case, drag, direction, collapsed, expected) => {
    const next = shiftLevel(tree(), drag, direction, collapsed);
    expect(ids(next)).toEqual(expected);
  });

  it('a task lifted to the top keeps its sub-tasks list; one put in a group has none', () => {
    const lifted = shiftLevel(tree(), 11, 'left', none)!;
    expect(lifted[1]).toMatchObject({ id: 11, parent_task_id: null, children: [] });
    const nested = shiftLevel(tree(), 2, 'right', none)!;
    expect(nested[0].children![2]).not.toHaveProperty('children');
    expect(arrangementOf(nested, 2)).toEqual({ items: nested, targetPath: [0, 2] });
  });
});

describe('the sideways pull', () => {
  // x positions of the pointer from a start at 100, and the changes asked for along the way.
  it.each([
    ['31 px right in small steps', [104, 112, 120, 128, 131], ['right']],
    ['exactly 30 px is not enough', [110, 120, 130], []],
    ['31 px left', [90, 69], ['left']],
    ['a turn back starts the count afresh', [120, 125, 120, 100, 94, 85], ['left']],
    ['counted afresh after a change', [131, 162, 170], ['right', 'right']],
    ['80 px left in 4 px steps: one change, then another', Array.from({ length: 20 }, (_, i) => 100 - (i + 1) * 4), ['left', 'left']],
  ])('%s', (_case, xs, expected) => {
    let pull = startPull(100);
    const changes: string[] = [];
    for (const x of xs) {
      const next = pullTo(pull, x);
      pull = next.pull;
      if (next.change) changes.push(next.change);
    }
    expect(changes).toEqual(expected);
  });
});

describe('a place as read out', () => {
  it.each([
    [1, 'task 1 of 3'],
    [3, 'task 3 of 3'],
    [11, 'sub-task 2 of 2 under Fix AB'],
    [30, 'sub-task 1 of 1 under a task without a name'],
    [99, ''],
  ])('task %d stands as "%s"', (id, text) => {
    const items = tree().map((node) => (node.id === 3 ? { ...node, text: '  ' } : node));
    expect(placeText(items, id)).toBe(text);
  });
});
