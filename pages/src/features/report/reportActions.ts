// The report window's two outputs: its rows copied to the clipboard and the report saved to a
// file. A confirmation is drawn by the page on its status line; a failure is said in the notice
// area, in the words the other windows use for a refused write.
import { saveReport } from '../../shared/bridge/bridge';
import { invoke, type ReportRangeArgs } from '../../shared/bridge/contract';
import { notDoneText } from '../../shared/notices/failureText';
import { showAlert } from '../../shared/notices/notices';
import { copyText } from './clipboard';

export const COPY_CONTEXT = 'copying the report to the clipboard';
export const SAVE_CONTEXT = 'saving the report to a file';

/** What an output came to: the confirmation to show, a dialog the user cancelled, or a failure (already said). */
export type ReportOutput = { done: string } | { cancelled: true } | { failed: true };

/** The status line after an output: its confirmation; a failure, said as a notice, clears it; a cancel leaves it. */
export function statusAfter(output: ReportOutput, shown: string | null): string | null {
  if ('done' in output) return output.done;
  return 'failed' in output ? null : shown;
}

/** "Copied 2 rows". */
export function copiedText(rows: number): string {
  return `Copied ${rows} ${rows === 1 ? 'row' : 'rows'}`;
}

/** Copies the range's rows as the core writes them (tab-separated); call it from the user's press. */
export async function copyReport(args: ReportRangeArgs, rows: number): Promise<ReportOutput> {
  try {
    const text = await invoke('get_report_text', { ...args, format: 'tsv' });
    await copyText(text);
    return { done: copiedText(rows) };
  } catch (error) {
    console.error('could not copy the report:', error);
    showAlert(notDoneText('Not copied', COPY_CONTEXT, error));
    return { failed: true };
  }
}

/** Asks the shell for a file through its save dialog and writes the range's report there. */
export async function saveReportFile(args: ReportRangeArgs): Promise<ReportOutput> {
  try {
    const path = await saveReport(args);
    return path === null ? { cancelled: true } : { done: `Saved to ${path}` };
  } catch (error) {
    console.error('could not save the report:', error);
    showAlert(notDoneText('Not saved', SAVE_CONTEXT, error));
    return { failed: true };
  }
}
