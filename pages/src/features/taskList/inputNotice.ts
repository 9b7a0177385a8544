// A refusal of what the user typed (an estimate out of bounds): an alert in the page's notice
// area, replaced by the next refusal and taken away once the input is read.
import { useNotices } from '../../shared/notices/notices';

let shown: number | null = null;

export function clearInputNotice(): void {
  if (shown !== null) useNotices.getState().dismiss(shown);
  shown = null;
}

export function showInputNotice(text: string): void {
  clearInputNotice();
  shown = useNotices.getState().show('alert', text);
}

/** The refusal on show, if any (tests and the editor's description). */
export function inputNoticeText(): string | null {
  return useNotices.getState().notices.find((notice) => notice.id === shown)?.text ?? null;
}
