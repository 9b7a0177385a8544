// System notifications through the web Notification API; the shell grants the permission and
// hands each notification to the desktop's notification service.

/** Whether the page may show notifications, asking the user when it has not been decided. */
export async function ensureNotificationPermission(): Promise<boolean> {
  if (typeof Notification === 'undefined') return false;
  if (Notification.permission === 'granted') return true;
  return (await Notification.requestPermission()) === 'granted';
}

/** Shows one notification; a failure is written to the console and not thrown. */
export function sendNotification(title: string, body: string): void {
  const fail = (error: unknown) => console.error('Failed to send notification:', error);
  try {
    const notification = new Notification(title, { body });
    notification.addEventListener('error', fail);
  } catch (error) {
    fail(error);
  }
}
