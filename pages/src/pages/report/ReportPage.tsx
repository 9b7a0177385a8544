/** The report window ("/report", window label "external"). */
export function ReportPage() {
  return (
    <div className="min-h-screen p-4 text-neutral-900 dark:text-neutral-100">
      <h1 className="text-lg font-semibold">Report</h1>
      <p className="text-sm text-neutral-600 dark:text-neutral-300">
        Time spent per task over a range of days will be shown here.
      </p>
    </div>
  );
}
