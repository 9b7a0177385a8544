// The colour of a task's segments on the day strip: eight colours, chosen by the task id, so a
// task keeps its colour from one entry to the next. Class names are written out in full so that
// Tailwind finds them in this file.
const ENTRY_COLOURS: readonly string[] = [
  'bg-blue-500 dark:bg-blue-600', // #3b82f6 / #2563eb
  'bg-green-500 dark:bg-green-600', // #22c55e / #16a34a
  'bg-yellow-500 dark:bg-yellow-500', // #eab308
  'bg-purple-500 dark:bg-purple-600', // #a855f7 / #9333ea
  'bg-rose-400 dark:bg-rose-700', // #fb7185 / #be123c
  'bg-lime-500 dark:bg-lime-600', // #84cc16 / #65a30d
  'bg-red-500 dark:bg-red-500', // #ef4444
  'bg-orange-500 dark:bg-orange-600', // #f97316 / #ea580c
];

/** Background classes (light and dark scheme) of the segments of a task. */
export function entryColour(taskId: number): string {
  const index = ((taskId % ENTRY_COLOURS.length) + ENTRY_COLOURS.length) % ENTRY_COLOURS.length;
  return ENTRY_COLOURS[index];
}
