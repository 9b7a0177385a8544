import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { Dropdown, DropdownGroup, DropdownItem, type DropdownProps } from './Dropdown';

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

function renderMenu(props: Partial<DropdownProps> = {}) {
  const chosen = vi.fn();
  render(
    <div>
      <p>outside</p>
      <Dropdown {...props}>
        <DropdownGroup>
          <DropdownItem onSelect={() => chosen('first')} className={({ highlighted }) => (highlighted ? 'lit' : 'dim')}>
            {({ highlighted }) => `First${highlighted ? ' (highlighted)' : ''}`}
          </DropdownItem>
          <DropdownItem onSelect={() => chosen('second')}>Second</DropdownItem>
        </DropdownGroup>
        <DropdownGroup>
          <DropdownItem onSelect={() => chosen('third')}>Third</DropdownItem>
        </DropdownGroup>
      </Dropdown>
    </div>,
  );
  return chosen;
}

async function open(name = 'More actions') {
  fireEvent.click(screen.getByRole('button', { name }));
  await settle();
  return screen.getByRole('menu');
}

const items = () => screen.getAllByRole('menuitem').map((item) => item.textContent);

describe('Dropdown', () => {
  it('opens on a click of its three-dot button and closes on a second click', async () => {
    renderMenu();
    const button = screen.getByRole('button', { name: 'More actions' });
    expect(button.getAttribute('aria-haspopup')).toBe('menu');
    expect(screen.queryByRole('menu')).toBeNull();
    await open();
    expect(button.getAttribute('aria-expanded')).toBe('true');
    expect(items()).toEqual(['First', 'Second', 'Third']);
    fireEvent.click(button);
    await settle();
    await vi.waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
  });

  it('chooses an item with a click, then closes', async () => {
    const chosen = renderMenu();
    await open();
    fireEvent.click(screen.getByRole('menuitem', { name: 'Second' }));
    await settle();
    expect(chosen).toHaveBeenCalledWith('second');
    await vi.waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
  });

  it('moves the highlight with the arrow keys, tells the item, and chooses with Enter', async () => {
    const chosen = renderMenu();
    const menu = await open();
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    await settle();
    const first = screen.getByRole('menuitem', { name: 'First (highlighted)' });
    expect(first.className).toContain('lit');
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    await settle();
    expect(screen.getByRole('menuitem', { name: 'First' }).className).toContain('dim');
    fireEvent.keyDown(menu, { key: 'Enter' });
    await settle();
    expect(chosen).toHaveBeenCalledWith('second');
  });

  it('closes on Escape without choosing', async () => {
    const chosen = renderMenu();
    const menu = await open();
    fireEvent.keyDown(menu, { key: 'Escape' });
    await settle();
    await vi.waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
    expect(chosen).not.toHaveBeenCalled();
  });

  it.each([
    ['down', {}, ['top-full', 'mt-2', 'bg-white', 'dark:bg-neutral-600'], ['bottom-full']],
    ['up', { direction: 'up' as const, className: 'dark:bg-neutral-700' }, ['bottom-full', 'mb-2', 'bg-white', 'dark:bg-neutral-700'], ['top-full', 'dark:bg-neutral-600']],
    ['down with its own dark background', { className: 'dark:bg-neutral-700' }, ['top-full', 'dark:bg-neutral-700'], ['dark:bg-neutral-600']],
  ])('places a panel opening %s', async (_case, props, present, absent) => {
    renderMenu(props);
    const classes = (await open()).className.split(/\s+/);
    for (const cls of ['w-56', 'right-0', 'z-20', 'rounded-md', 'shadow-lg', 'ring-1', 'divide-y', ...present]) {
      expect(classes).toContain(cls);
    }
    for (const cls of absent) expect(classes).not.toContain(cls);
  });

  it('draws the button the caller renders, with the menu behaviour on it', async () => {
    renderMenu({
      renderButton: ({ open: isOpen }) => (
        <button type="button" aria-label="Add">
          {isOpen ? 'open' : 'closed'}
        </button>
      ),
    });
    expect(screen.getByRole('button', { name: 'Add' }).textContent).toBe('closed');
    await open('Add');
    expect(screen.getByRole('button', { name: 'Add' }).textContent).toBe('open');
  });
});

describe('a closing panel', () => {
  it('takes nothing while it fades, also when closed as it was still growing in, then goes', async () => {
    const chosen = renderMenu();
    // Chosen at once, as a quick click does, before the panel's entrance has ended.
    fireEvent.click(screen.getByRole('button', { name: 'More actions' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Second' }));
    await settle();
    expect(chosen).toHaveBeenCalledWith('second');
    // Out of the accessibility tree and inert at once: no role query finds it, no click reaches it.
    expect(screen.queryByRole('menu')).toBeNull();
    const fading = document.querySelector('[role="menu"]');
    expect(fading?.hasAttribute('inert')).toBe(true);
    expect(fading?.className).toContain('pointer-events-none');
    await act(() => new Promise((resolve) => setTimeout(resolve, 100)));
    expect(document.querySelector('[role="menu"]')).toBeNull();
  });
});
