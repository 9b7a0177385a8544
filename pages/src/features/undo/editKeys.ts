// Which keys ask for Undo and Redo, and where they belong to the text being typed instead.

export type EditCommand = 'undo' | 'redo';

/** The key's modifiers and name, as a keyboard event carries them. */
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

/**
 * Ctrl+Z (Command+Z on macOS) undoes; Ctrl+Shift+Z and Ctrl+Y redo. Alt with any of them is
 * another key.
 */
export function editCommandOf(press: KeyPress): EditCommand | null {
  if (press.altKey || press.ctrlKey === press.metaKey) return null;
  const key = press.key.toLowerCase();
  if (key === 'z') return press.shiftKey ? 'redo' : 'undo';
  if (key === 'y' && !press.shiftKey) return 'redo';
  return null;
}

const TEXT_INPUT_TYPES = new Set(['text', 'search', 'number', 'email', 'url', 'tel', 'password', '']);

/** Whether the element takes typed text, whose own undo the keys then belong to. */
export function takesText(element: Element | null): boolean {
  if (!element) return false;
  if (element instanceof HTMLTextAreaElement) return !element.readOnly && !element.disabled;
  if (element instanceof HTMLInputElement) {
    return TEXT_INPUT_TYPES.has(element.type.toLowerCase()) && !element.readOnly && !element.disabled;
  }
  return element instanceof HTMLElement && (element.isContentEditable || element.closest('[contenteditable=""], [contenteditable="true"]') !== null);
}
