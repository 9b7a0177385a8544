import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { showAlert, showStatus, useNotices } from './notices';
import { NoticeArea } from './NoticeArea';

describe('the notice area', () => {
  it('shows one notice of each kind: a newer failure or confirmation of the same sort replaces the older', () => {
    render(<NoticeArea placement="band" />);
    act(() => {
      showAlert('Not saved: renaming "A": database is locked');
      showStatus('Deleted One.');
      showAlert('Could not load the sprint: database is locked');
      showAlert('Not saved: setting the estimate of "B": database is locked');
      showStatus('Deleted Two.');
    });
    expect(screen.getAllByRole('alert').map((notice) => notice.textContent)).toEqual([
      'Could not load the sprint: database is locked',
      'Not saved: setting the estimate of "B": database is locked',
    ]);
    expect(screen.getAllByRole('status').map((notice) => notice.textContent)).toEqual(['Deleted Two.']);
    expect(useNotices.getState().notices).toHaveLength(3);
  });

  it('is a band in the page\'s flow, or laid over the page', () => {
    const { rerender } = render(<NoticeArea placement="band" />);
    const area = screen.getByRole('region', { name: 'Notices' });
    expect(area.className).not.toMatch(/\bfixed\b/);
    expect(area.className).not.toMatch(/\bz-/);
    rerender(<NoticeArea />);
    expect(screen.getByRole('region', { name: 'Notices' }).className).toMatch(/\bfixed\b/);
  });

  it('Escape in a notice dismisses it and goes no further', () => {
    render(<NoticeArea />);
    act(() => void showAlert('Not saved: it'));
    let reached = false;
    document.addEventListener('keydown', () => (reached = true), { once: true });
    fireEvent.keyDown(screen.getByRole('button', { name: 'Dismiss' }), { key: 'Escape' });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(reached).toBe(false);
  });
});
