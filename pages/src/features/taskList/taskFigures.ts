// The figures a task row shows: time spent against the estimate, and the estimate editor's
// reading of typed hours.
import type { TaskNode, TimeEntry } from '../../shared/bridge/records';
import { childrenOf } from './taskTree';
import { totalMinutes } from '../../shared/time/durations';
import { runningMinutes, type RunningInterval } from '../tracking/timers';

/**
 * Minutes spent on a task: its own entries, plus those of its sub-tasks one level down
 * (a sub-task counts only its own), plus the running timer's minutes at `now` when it runs
 * on the task or one of those sub-tasks.
 */
export function spentMinutes(
  task: TaskNode,
  entriesOf: (taskId: number) => readonly TimeEntry[],
  running: RunningInterval | null = null,
  now = 0,
): number {
  let minutes = totalMinutes(entriesOf(task.id)) + runningMinutesOn(task, running, now);
  for (const child of childrenOf(task)) minutes += totalMinutes(entriesOf(child.id));
  return minutes;
}

/** The running timer's minutes that count towards a task's figures: 0 unless it runs on it or a sub-task. */
export function runningMinutesOn(task: TaskNode, running: RunningInterval | null, now: number): number {
  if (!running) return 0;
  const onIt = running.taskId === task.id || childrenOf(task).some((child) => child.id === running.taskId);
  return onIt ? runningMinutes(running, now) : 0;
}

/** Hours with two decimals, the first ".00" left out: 90 → "1.50", 120 → "2", 0 → "0". */
export function spentHoursText(minutes: number): string {
  return (minutes / 60).toFixed(2).replace('.00', '');
}

/** The estimate in hours as the shortest decimal that reads back the same: 30 → "0.5". */
export function estimateHoursText(estimateMinutes: number): string {
  return String(estimateMinutes / 60);
}

/** Spent against the estimate in percent, rounded up; 0 without a positive estimate. */
export function percentSpent(minutes: number, estimateMinutes: number): number {
  if (!(estimateMinutes > 0)) return 0;
  // Integer arithmetic first: 7 / 100 * 100 is 7.000000000000001 in floating point.
  return Math.ceil((minutes * 100) / estimateMinutes);
}

/** The estimate editor's starting hours: 0 for no estimate, else minutes ÷ 60. */
export function estimateHours(estimateMinutes: number): number {
  return estimateMinutes === 0 ? 0 : estimateMinutes / 60;
}

/**
 * Typed hours as whole minutes, rounded up; null when the text is not a number (the editor then
 * keeps the estimate). Rounded to a millionth of a minute before rounding up, so that 1.1 hours
 * is 66 minutes rather than the 67 that 1.1 × 60 = 66.00000000000001 would give.
 */
export function hoursToMinutes(typed: string): number | null {
  if (typed.trim() === '') return null;
  const hours = Number(typed);
  if (!Number.isFinite(hours)) return null;
  const minutes = Math.ceil(Math.round(hours * 60 * 1e6) / 1e6);
  return minutes === 0 ? 0 : minutes; // no -0
}

export const ESTIMATE_NOT_A_NUMBER = 'The estimate was not changed: type it in hours as a number, for example 1.5.';

export type EstimateReading = { minutes: number } | { refusal: string } | { unchanged: true };

/** The largest and smallest whole minutes the wire carries (32-bit). */
const MOST_MINUTES = 2_147_483_647;
const LEAST_MINUTES = -2_147_483_648;

/**
 * Typed hours as the minutes to send, or why they cannot be read. Only decimals are hours ("1.5",
 * ".5", "1e3" as the number box writes large values), never "0x10" or "Infinity"; an empty box
 * (the number box also empties itself on text it cannot read) changes nothing. Whether the hours
 * can be an estimate (0 to 10,000 hours) is the core's rule, asked when they are stored: hours
 * beyond what the wire carries are sent as its largest or smallest minutes, which it refuses.
 */
export function readEstimate(typed: string): EstimateReading {
  const text = typed.trim();
  if (text === '') return { unchanged: true };
  if (!/^[+-]?(\d+(\.\d*)?|\.\d+)(e[+-]?\d+)?$/i.test(text)) return { refusal: ESTIMATE_NOT_A_NUMBER };
  const hours = Number(text);
  if (!Number.isFinite(hours)) return { minutes: hours > 0 ? MOST_MINUTES : LEAST_MINUTES };
  const minutes = hoursToMinutes(text);
  if (minutes === null) return { refusal: ESTIMATE_NOT_A_NUMBER };
  return { minutes: Math.min(MOST_MINUTES, Math.max(LEAST_MINUTES, minutes)) };
}
