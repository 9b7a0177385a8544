import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

// jsdom has no ResizeObserver; Headless UI's menus watch their button's size with one.
globalThis.ResizeObserver ??= class {
  observe(): void {}
  unobserve(): void {}
  disconnect(): void {}
};

afterEach(async () => {
  cleanup();
  // Module state of the page, which a real page starts without. Imported here, after the test
  // file's own mocks are in place, so a mocked bridge or contract is the one these modules use.
  const [{ useNotices }, { storedCopies }, { resetTrackingQueue }] = await Promise.all([
    import('../shared/notices/notices'),
    import('../features/taskList/storedCopies'),
    import('../features/tracking/trackingActions'),
  ]);
  useNotices.getState().clear();
  storedCopies.reset();
  resetTrackingQueue();
});
