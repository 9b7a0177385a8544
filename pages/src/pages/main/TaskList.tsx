// The sprint's tasks as a nested list that can be reordered by dragging a row (two levels, a
// 30 px sideways move changes the level, Escape cancels) or from the keyboard.
import { useCallback, useMemo, useRef } from 'react';
import Nestable from 'react-nestable';
import 'react-nestable/dist/styles/index.css';
import { TaskMovesContext, type TaskMoves } from '../../components/TaskMoves';
import { TaskRow } from '../../components/TaskRow';
import type { TaskNode } from '../../lib/records';
import { moveTask, type Arrangement, type KeyboardMove } from '../../lib/reorder';
import type { Settings } from '../../lib/settings';
import { filterTasks } from '../../lib/taskSearch';
import { childrenOf } from '../../lib/taskTree';
import { useMainStore } from '../../store/mainStore';
import { applyDrop } from '../../store/taskActions';

type NestableItem = Record<string, unknown>;

export function CollapseToggle({ collapsed, text }: { collapsed: boolean; text: string }) {
  return (
    <button
      type="button"
      aria-expanded={!collapsed}
      aria-label={`${collapsed ? 'Show' : 'Hide'} the sub-tasks of ${text}`}
      className={`nestable-icon shrink-0 rounded focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 ${
        collapsed ? 'nestable-icon--plus-gray' : 'nestable-icon--minus-gray'
      }`}
    />
  );
}

/** Focus follows a task moved from the keyboard to its new row. */
function focusRowOf(taskId: number): void {
  requestAnimationFrame(() => {
    const row = document.querySelector<HTMLElement>(`[data-id="${taskId}"]`);
    row?.querySelector<HTMLElement>('button')?.focus();
  });
}

export function TaskList({ preferences }: { preferences: Partial<Settings> }) {
  const tasks = useMainStore((s) => s.tasks);
  const query = useMainStore((s) => s.searchQuery);
  const editing = useMainStore((s) => s.editingTask?.id ?? null);
  const listed = useMemo(() => filterTasks(tasks, query), [tasks, query]);

  // Read at the moment of a drop or a move, not when the callbacks were made.
  const current = useRef({ listed, searching: query !== '' });
  current.current = { listed, searching: query !== '' };

  const apply = useCallback((arrangement: Arrangement) => {
    const { listed: rows, searching } = current.current;
    applyDrop(arrangement, searching ? new Set(rows.map((node) => node.id)) : undefined);
  }, []);

  const moves = useMemo<TaskMoves>(
    () => ({
      canMove: (taskId: number, move: KeyboardMove) => moveTask(current.current.listed, taskId, move) !== null,
      move: (taskId: number, move: KeyboardMove) => {
        const arrangement = moveTask(current.current.listed, taskId, move);
        if (!arrangement) return;
        apply(arrangement);
        focusRowOf(taskId);
      },
    }),
    [apply],
  );

  const renderItem = useCallback(
    ({ item, collapseIcon }: { item: NestableItem; collapseIcon: React.ReactNode }) => {
      const task = item as unknown as TaskNode;
      return <TaskRow key={task.id} task={task} preferences={preferences} index={task.order} collapseIcon={collapseIcon} />;
    },
    [preferences],
  );

  const renderCollapseIcon = useCallback(
    ({ isCollapsed, item }: { isCollapsed: boolean; item: NestableItem }) => (
      <CollapseToggle collapsed={isCollapsed} text={String(item.text)} />
    ),
    [],
  );

  // Two levels only: a task with sub-tasks never goes into a group, nor anything below a sub-task.
  const confirmChange = useCallback(
    ({ dragItem, destinationParent }: { dragItem: NestableItem; destinationParent: NestableItem | null }) =>
      destinationParent === null ||
      (childrenOf(dragItem as unknown as TaskNode).length === 0 && destinationParent.parent_task_id === null),
    [],
  );

  // react-nestable's function reads "may this item be dragged": not while its name is edited,
  // so that selecting text in the editor does not pick the row up.
  const draggable = useCallback(({ item }: { item: NestableItem }) => item.id !== editing, [editing]);

  return (
    <TaskMovesContext.Provider value={moves}>
      <Nestable
        className="task-list"
        items={listed as unknown as NestableItem[]}
        idProp="id"
        childrenProp="children"
        maxDepth={2}
        threshold={30}
        confirmChange={confirmChange}
        disableDrag={draggable}
        renderItem={renderItem}
        renderCollapseIcon={renderCollapseIcon}
        onChange={({ items, targetPath }) =>
          apply({ items: items as unknown as TaskNode[], targetPath })
        }
      />
    </TaskMovesContext.Provider>
  );
}
