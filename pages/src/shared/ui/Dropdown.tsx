// The menu button shared by the pages: a button that opens a panel of items, with the keyboard
// behaviour of an accessible menu button (WAI-ARIA): Enter, Space or an arrow on the button
// opens the menu with an item highlighted, arrows, Home, End and typed letters move the
// highlight, Enter or Space chooses, Escape, Tab and a click outside close. The focus sits on
// the menu, which names the highlighted item (aria-activedescendant), and goes back to the
// button when the menu closes from the keyboard or by a choice. Every row of the task list
// carries one, and the page's first screen waits for the code of its menus, so the behaviour
// is kept here, small, rather than in a general component library.
import { EllipsisVerticalIcon } from '@heroicons/react/20/solid';
import {
  cloneElement,
  createContext,
  useCallback,
  useContext,
  useEffect,
  useId,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactElement,
  type ReactNode,
} from 'react';
import { INERT, useLeaving } from './useLeaving';

export type DropdownDirection = 'down' | 'up';

export interface DropdownButtonState {
  open: boolean;
}

export interface DropdownProps {
  /** The items: `DropdownItem`s, optionally gathered in `DropdownGroup`s. */
  children: ReactNode;
  /**
   * Draws the button that opens the menu. It must return one `<button>` element; the menu
   * gives it its role, state and handlers.
   */
  renderButton?: (state: DropdownButtonState) => ReactElement;
  direction?: DropdownDirection;
  /** Extra classes for the panel (the upward panel takes its dark background from here). */
  className?: string;
  /** Accessible name of the default three-dot button. */
  buttonLabel?: string;
}

export interface DropdownItemState {
  highlighted: boolean;
  disabled: boolean;
}

export interface DropdownItemProps {
  children: ReactNode | ((state: DropdownItemState) => ReactNode);
  /** Classes of the item button, beside its fixed size and spacing; may depend on the highlight. */
  className?: string | ((state: DropdownItemState) => string);
  onSelect: () => void;
  disabled?: boolean;
}

const PANEL = 'absolute right-0 z-20 w-56 rounded-md shadow-lg ring-1 ring-black/5 focus:outline-none divide-y divide-neutral-100 dark:divide-neutral-500';

// Grows in from 95% in 100 ms and leaves the same way in 75 ms. Both are CSS animations the
// panel runs by itself: a panel closed while it was still growing in (a quick click on an item)
// was left behind, unseen, by the menu library's own transitions, and took the clicks meant for
// the rows beneath it.
const ENTER = 'animate-menu-in motion-reduce:animate-none';
const LEAVE = 'animate-menu-out motion-reduce:animate-none pointer-events-none';
/** How long a closed panel stays on screen to fade out. */
export const MENU_LEAVE_MS = 75;

const PLACEMENT: Record<DropdownDirection, string> = {
  down: 'top-full mt-2 origin-top-right bg-white',
  up: 'bottom-full mb-2 origin-bottom-right bg-white',
};

// Opening down the panel has its own dark background unless the caller gives one.
const DOWN_DARK_BACKGROUND = 'dark:bg-neutral-600';

function panelClasses(direction: DropdownDirection, className: string): string {
  const classes = [PANEL, PLACEMENT[direction]];
  if (direction === 'down' && !/(^|\s)dark:bg-/.test(className)) classes.push(DOWN_DARK_BACKGROUND);
  if (className) classes.push(className);
  return classes.join(' ');
}

/** The look of the default three-dot button, for callers that draw it themselves. */
export const ELLIPSIS_BUTTON_CLASS =
  'flex items-center rounded-full text-neutral-500 hover:text-neutral-700 focus:outline-none focus-visible:ring-2 focus-visible:ring-blue-500 dark:text-neutral-300 dark:hover:text-neutral-100';

/**
 * What makes a button a menu button to a screen reader. The web engine (Chromium 102) exposes
 * any button with `aria-haspopup` as a combo box, so a screen reader announced the row menus as
 * "combo box"; a role description says "menu button" instead, and `aria-expanded` (with
 * `aria-controls` while open) says whether its menu is open.
 */
export const MENU_BUTTON_ROLE = { 'aria-roledescription': 'menu button' } as const;

export function EllipsisIcon() {
  return <EllipsisVerticalIcon className="h-5 w-5" aria-hidden="true" />;
}

// Returned as a plain element (not a component) so the menu can put its props on it.
function defaultButton(label: string): ReactElement {
  return (
    <button type="button" aria-label={label} className={ELLIPSIS_BUTTON_CLASS}>
      <EllipsisIcon />
    </button>
  );
}

interface MenuState {
  menuId: string;
  /** The id of the highlighted item, or null. */
  active: string | null;
  setActive(id: string | null): void;
  /** Closes the menu; the focus goes back to the button unless `restoreFocus` is false. */
  close(restoreFocus?: boolean): void;
}

const MenuContext = createContext<MenuState | null>(null);

/** Where the highlight starts when the menu opens. */
type Highlight = 'none' | 'first' | 'last';

// How long typed letters are read as one word.
const TYPEAHEAD_MS = 350;

/** The panel's items that can be chosen, in the order they are drawn. */
function choosable(menu: HTMLElement | null): HTMLElement[] {
  if (!menu) return [];
  return [...menu.querySelectorAll<HTMLElement>('[role="menuitem"]')].filter(
    (item) => item.getAttribute('aria-disabled') !== 'true',
  );
}

export function Dropdown({
  children,
  renderButton,
  direction = 'down',
  className = '',
  buttonLabel = 'More actions',
}: DropdownProps) {
  const buttonId = useId();
  const menuId = useId();
  const container = useRef<HTMLDivElement>(null);
  // Null while closed; once open, where the highlight starts: nothing (a click), the first or
  // the last item.
  const [opened, openWith] = useState<Highlight | null>(null);
  const open = opened !== null;
  const [active, setActive] = useState<string | null>(null);

  const close = useCallback(
    (restoreFocus = true) => {
      openWith(null);
      setActive(null);
      if (restoreFocus) document.getElementById(buttonId)?.focus();
    },
    [buttonId],
  );

  // A press anywhere but on the menu or its button closes it, and leaves the focus where it went.
  useEffect(() => {
    if (!open) return;
    const onPointerDown = (event: PointerEvent) => {
      if (container.current?.contains(event.target as Node)) return;
      close(false);
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    return () => document.removeEventListener('pointerdown', onPointerDown, true);
  }, [open, close]);

  const state = useMemo<MenuState>(() => ({ menuId, active, setActive, close }), [menuId, active, close]);

  const button = renderButton ? renderButton({ open }) : defaultButton(buttonLabel);
  const buttonProps = button.props as {
    onClick?: (event: unknown) => void;
    onKeyDown?: (event: KeyboardEvent<HTMLButtonElement>) => void;
  };
  const trigger = cloneElement(button, {
    id: buttonId,
    ...MENU_BUTTON_ROLE,
    'aria-expanded': open,
    'aria-controls': open ? menuId : undefined,
    onClick: (event: unknown) => {
      buttonProps.onClick?.(event);
      if (open) close(false);
      else openWith('none');
    },
    onKeyDown: (event: KeyboardEvent<HTMLButtonElement>) => {
      buttonProps.onKeyDown?.(event);
      if (event.defaultPrevented) return;
      if (event.key === 'Enter' || event.key === ' ' || event.key === 'ArrowDown') {
        event.preventDefault();
        openWith('first');
      } else if (event.key === 'ArrowUp') {
        event.preventDefault();
        openWith('last');
      }
    },
  } as Record<string, unknown>);

  return (
    <MenuContext.Provider value={state}>
      <div ref={container} className="relative inline-block text-left">
        {trigger}
        <Panel
          open={open}
          start={opened ?? 'none'}
          className={panelClasses(direction, className)}
          buttonId={buttonId}
        >
          {children}
        </Panel>
      </div>
    </MenuContext.Provider>
  );
}

/**
 * The open panel, and for a moment after it closes the same panel fading out. Only the open
 * panel is the menu; the fading one is inert and goes after a timer, not after frames drawn or
 * an animation's end, so it never outstays its 75 ms.
 */
function Panel({
  open,
  start,
  className,
  buttonId,
  children,
}: {
  open: boolean;
  start: Highlight;
  className: string;
  buttonId: string;
  children: ReactNode;
}) {
  const leaving = useLeaving(open, MENU_LEAVE_MS);
  const menu = useRef<HTMLDivElement>(null);
  const state = useContext(MenuContext);
  const typed = useRef({ text: '', at: 0 });

  // Opened: the focus moves onto the menu, and the highlight where the opening key asked.
  useEffect(() => {
    if (!open || !state) return;
    menu.current?.focus({ preventScroll: true });
    const items = choosable(menu.current);
    if (start === 'first') state.setActive(items[0]?.id ?? null);
    if (start === 'last') state.setActive(items[items.length - 1]?.id ?? null);
    // Only when the menu opens: the highlight then moves by keys and the pointer.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  if (!state || (!open && !leaving)) return null;

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const items = choosable(menu.current);
    const at = items.findIndex((item) => item.id === state.active);
    const highlight = (item: HTMLElement | undefined) => {
      if (item) state.setActive(item.id);
    };
    switch (event.key) {
      case 'ArrowDown':
        event.preventDefault();
        highlight(at < 0 ? items[0] : items[Math.min(at + 1, items.length - 1)]);
        return;
      case 'ArrowUp':
        event.preventDefault();
        highlight(at < 0 ? items[items.length - 1] : items[Math.max(at - 1, 0)]);
        return;
      case 'Home':
      case 'PageUp':
        event.preventDefault();
        highlight(items[0]);
        return;
      case 'End':
      case 'PageDown':
        event.preventDefault();
        highlight(items[items.length - 1]);
        return;
      case 'Enter':
      case ' ':
        event.preventDefault();
        if (at >= 0) items[at].click();
        return;
      case 'Escape':
        event.preventDefault();
        event.stopPropagation();
        state.close();
        return;
      case 'Tab':
        state.close(false);
        return;
      default:
        if (event.key.length === 1 && !event.ctrlKey && !event.metaKey && !event.altKey) {
          // Letters typed in a row find the next item whose name starts with them; the same
          // letter again goes on to the next item that starts with it.
          const now = Date.now();
          const text = (now - typed.current.at < TYPEAHEAD_MS ? typed.current.text : '') + event.key.toLowerCase();
          typed.current = { text, at: now };
          const query = /^(.)\1*$/.test(text) ? text[0] : text;
          const from = query.length > 1 ? Math.max(at, 0) : at + 1;
          const order = [...items.slice(from), ...items.slice(0, from)];
          const found = order.find((item) => (item.textContent ?? '').trim().toLowerCase().startsWith(query));
          if (found) {
            event.preventDefault();
            highlight(found);
          }
        }
    }
  };

  return (
    <div
      ref={menu}
      id={open ? state.menuId : undefined}
      role="menu"
      aria-labelledby={buttonId}
      aria-activedescendant={open ? (state.active ?? undefined) : undefined}
      tabIndex={open ? 0 : -1}
      onKeyDown={open ? onKeyDown : undefined}
      className={`${className} ${open ? ENTER : LEAVE}`}
      {...(open ? {} : INERT)}
    >
      {children}
    </div>
  );
}

/** A group of items; the panel draws a divider between groups. */
export function DropdownGroup({ children, label }: { children: ReactNode; label?: string }) {
  return (
    <div role="group" className="py-1" aria-label={label}>
      {children}
    </div>
  );
}

const ITEM = 'block w-full px-4 py-2 text-left text-sm disabled:cursor-default disabled:opacity-50';

export function DropdownItem({ children, className, onSelect, disabled = false }: DropdownItemProps) {
  const id = useId();
  const menu = useContext(MenuContext);
  const highlighted = menu?.active === id;
  const state = { highlighted, disabled };
  const extra = typeof className === 'function' ? className(state) : (className ?? '');
  return (
    <button
      type="button"
      id={id}
      role="menuitem"
      tabIndex={-1}
      aria-disabled={disabled || undefined}
      disabled={disabled}
      className={`${ITEM} ${extra}`.trim()}
      onPointerMove={() => {
        if (!disabled && !highlighted) menu?.setActive(id);
      }}
      onPointerLeave={() => {
        if (highlighted) menu?.setActive(null);
      }}
      onClick={() => {
        if (disabled) return;
        menu?.close();
        onSelect();
      }}
    >
      {typeof children === 'function' ? children(state) : children}
    </button>
  );
}
