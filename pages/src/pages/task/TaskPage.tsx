/** The task window: "/task?id=<task id>". */
export function TaskPage() {
  const id = new URLSearchParams(window.location.search).get('id');

  return (
    <div className="flex h-screen flex-col text-neutral-900 dark:text-neutral-100">
      <header
        data-drag-region
        className="select-none border-b border-neutral-300 bg-neutral-100 px-4 py-3 dark:border-neutral-700 dark:bg-neutral-900"
      >
        <h1 className="text-base font-semibold">{id ? `Task #${id}` : 'Task'}</h1>
      </header>
      <main className="flex-1 p-4">
        <h2 className="text-lg font-semibold">Time entries</h2>
        <p className="text-sm text-neutral-600 dark:text-neutral-300">
          {id ? 'The time entries of this task will be listed here.' : 'No task was given to this window.'}
        </p>
      </main>
    </div>
  );
}
