// Putting text on the system clipboard from a page. The web view may refuse the asynchronous
// clipboard interface to pages; a copy command run while the user's press is still being
// handled is allowed, so that road is taken first, and the asynchronous one after it.

/** Copies through the document's copy command; false when the engine refuses it. */
function copyByCommand(text: string): boolean {
  let written = false;
  const onCopy = (event: ClipboardEvent) => {
    if (!event.clipboardData) return;
    event.clipboardData.setData('text/plain', text);
    event.preventDefault();
    written = true;
  };
  document.addEventListener('copy', onCopy);
  try {
    return document.execCommand('copy') && written;
  } catch {
    return false;
  } finally {
    document.removeEventListener('copy', onCopy);
  }
}

/**
 * Puts `text` on the clipboard; call it from the handler of the user's press. Rejects when no
 * road reached the clipboard.
 */
export async function copyText(text: string): Promise<void> {
  if (copyByCommand(text)) return;
  if (!navigator.clipboard) throw new Error('the clipboard cannot be reached from this page');
  await navigator.clipboard.writeText(text);
}
