// Moving a task without a mouse: the list offers its rows the moves that fit where each task is.
import { createContext, useContext } from 'react';
import type { KeyboardMove } from './reorder';

export interface TaskMoves {
  canMove(taskId: number, move: KeyboardMove): boolean;
  move(taskId: number, move: KeyboardMove): void;
}

const NO_MOVES: TaskMoves = { canMove: () => false, move: () => {} };

export const TaskMovesContext = createContext<TaskMoves>(NO_MOVES);

export const useTaskMoves = () => useContext(TaskMovesContext);

/** Alt with an arrow key on a focused row. */
export function moveForKey(event: { key: string; altKey: boolean; ctrlKey: boolean; metaKey: boolean }): KeyboardMove | null {
  if (!event.altKey || event.ctrlKey || event.metaKey) return null;
  switch (event.key) {
    case 'ArrowUp':
      return 'up';
    case 'ArrowDown':
      return 'down';
    case 'ArrowRight':
      return 'in';
    case 'ArrowLeft':
      return 'out';
    default:
      return null;
  }
}
