import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { useNotices } from '../store/notices';
import { storedCopies } from '../store/storedCopies';
import { resetTrackingQueue } from '../store/trackingActions';

// jsdom has no ResizeObserver; Headless UI's menus watch their button's size with one.
globalThis.ResizeObserver ??= class {
  observe(): void {}
  unobserve(): void {}
  disconnect(): void {}
};

afterEach(() => {
  cleanup();
  // Module state of the page, which a real page starts without.
  useNotices.getState().clear();
  storedCopies.reset();
  resetTrackingQueue();
});
