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
    // A menu button, not the combo box the engine makes of any button with `aria-haspopup`.
    expect(button.getAttribute('aria-roledescription')).toBe('menu button');
    expect(button.hasAttribute('aria-haspopup')).toBe(false);
    expect(button.getAttribute('aria-expanded')).toBe('false');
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

describe('the keyboard and the focus', () => {
  const highlighted = () => {
    const menu = screen.getByRole('menu');
    const id = menu.getAttribute('aria-activedescendant');
    return id ? document.getElementById(id)?.textContent?.replace(' (highlighted)', '') : null;
  };

  it.each([
    ['Enter', 'First'],
    [' ', 'First'],
    ['ArrowDown', 'First'],
    ['ArrowUp', 'Third'],
  ])('%j on the button opens the menu with %s highlighted and the focus on the menu', async (key, item) => {
    renderMenu();
    const button = screen.getByRole('button', { name: 'More actions' });
    button.focus();
    fireEvent.keyDown(button, { key });
    await settle();
    const menu = screen.getByRole('menu');
    expect(document.activeElement).toBe(menu);
    expect(menu.getAttribute('aria-labelledby')).toBe(button.id);
    expect(button.getAttribute('aria-controls')).toBe(menu.id);
    expect(highlighted()).toBe(item);
  });

  it.each([
    ['a click opens with nothing highlighted', [], null],
    ['ArrowDown twice', ['ArrowDown', 'ArrowDown'], 'Second'],
    ['past the last item it stays there', ['End', 'ArrowDown'], 'Third'],
    ['Home after End', ['End', 'Home'], 'First'],
    ['a typed letter', ['t'], 'Third'],
    ['the same letter again goes on', ['s', 's'], 'Second'],
    ['typed letters make a word', ['t', 'h'], 'Third'],
    ['a letter no item starts with leaves the highlight', ['ArrowDown', 'x'], 'First'],
  ])('%s', async (_case, keys, item) => {
    renderMenu();
    const menu = await open();
    for (const key of keys) fireEvent.keyDown(menu, { key });
    await settle();
    expect(highlighted()).toBe(item);
  });

  it('a disabled item is skipped by the arrows and cannot be chosen', async () => {
    const chosen = vi.fn();
    render(
      <Dropdown>
        <DropdownItem onSelect={() => chosen('first')}>First</DropdownItem>
        <DropdownItem onSelect={() => chosen('off')} disabled>
          Off
        </DropdownItem>
        <DropdownItem onSelect={() => chosen('last')}>Last</DropdownItem>
      </Dropdown>,
    );
    const menu = await open();
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    await settle();
    expect(highlighted()).toBe('Last');
    fireEvent.click(screen.getByRole('menuitem', { name: 'Off' }));
    expect(chosen).not.toHaveBeenCalled();
    expect(screen.getByRole('menuitem', { name: 'Off' }).getAttribute('aria-disabled')).toBe('true');
  });

  it.each([
    { how: 'Escape', keys: ['Escape'], backToButton: true, chose: false },
    { how: 'a choice with Enter', keys: ['ArrowDown', 'Enter'], backToButton: true, chose: true },
    { how: 'a click outside', keys: [], backToButton: false, chose: false },
    { how: 'Tab', keys: ['Tab'], backToButton: false, chose: false },
  ])('$how closes the menu (focus back on the button: $backToButton)', async ({ keys, backToButton, chose }) => {
    const chosen = renderMenu();
    const button = screen.getByRole('button', { name: 'More actions' });
    const menu = await open();
    if (keys.length === 0) fireEvent.pointerDown(screen.getByText('outside'));
    for (const key of keys) {
      fireEvent.keyDown(menu, { key });
      await settle();
    }
    await vi.waitFor(() => expect(screen.queryByRole('menu')).toBeNull());
    expect(button.getAttribute('aria-expanded')).toBe('false');
    expect(document.activeElement === button).toBe(backToButton);
    expect(chosen).toHaveBeenCalledTimes(chose ? 1 : 0);
  });

  it('the pointer highlights the item under it and leaves nothing highlighted when it goes', async () => {
    renderMenu();
    await open();
    fireEvent.pointerMove(screen.getByRole('menuitem', { name: 'Second' }));
    await settle();
    expect(highlighted()).toBe('Second');
    fireEvent.pointerLeave(screen.getByRole('menuitem', { name: 'Second' }));
    await settle();
    expect(highlighted()).toBeNull();
  });

  it('groups are named groups of the menu', async () => {
    render(
      <Dropdown>
        <DropdownGroup label="Move">
          <DropdownItem onSelect={() => {}}>Up</DropdownItem>
        </DropdownGroup>
      </Dropdown>,
    );
    await open();
    expect(screen.getByRole('group', { name: 'Move' }).contains(screen.getByRole('menuitem', { name: 'Up' }))).toBe(true);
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
