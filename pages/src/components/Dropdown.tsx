// The menu button shared by the pages: a button that opens a panel of items, with the keyboard
// behaviour of an accessible menu (arrows move the highlight, Enter or Space chooses, Escape and
// a click outside close). Headless UI carries the behaviour; this module fixes the look.
import { Menu, MenuButton, MenuItem, MenuItems, MenuSection } from '@headlessui/react';
import { EllipsisVerticalIcon } from '@heroicons/react/20/solid';
import { Fragment, type ReactElement, type ReactNode } from 'react';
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

export function Dropdown({
  children,
  renderButton,
  direction = 'down',
  className = '',
  buttonLabel = 'More actions',
}: DropdownProps) {
  return (
    <Menu as="div" className="relative inline-block text-left">
      {({ open }) => (
        <>
          <MenuButton as={Fragment}>
            {renderButton ? renderButton({ open }) : defaultButton(buttonLabel)}
          </MenuButton>
          <Panel open={open} className={panelClasses(direction, className)}>
            {children}
          </Panel>
        </>
      )}
    </Menu>
  );
}

/**
 * The open panel, and for a moment after it closes the same panel fading out. Only the open
 * panel is the menu; the fading one is inert and goes after a timer, not after frames drawn or
 * an animation's end, so it never outstays its 75 ms.
 */
function Panel({ open, className, children }: { open: boolean; className: string; children: ReactNode }) {
  const leaving = useLeaving(open, MENU_LEAVE_MS);
  if (!open && !leaving) return null;
  return (
    <MenuItems static className={`${className} ${open ? ENTER : LEAVE}`} {...(open ? {} : INERT)}>
      {children}
    </MenuItems>
  );
}

/** A group of items; the panel draws a divider between groups. */
export function DropdownGroup({ children, label }: { children: ReactNode; label?: string }) {
  return (
    <MenuSection className="py-1" aria-label={label}>
      {children}
    </MenuSection>
  );
}

const ITEM = 'block w-full px-4 py-2 text-left text-sm disabled:cursor-default disabled:opacity-50';

export function DropdownItem({ children, className, onSelect, disabled = false }: DropdownItemProps) {
  return (
    <MenuItem disabled={disabled}>
      {({ focus }) => {
        const state = { highlighted: focus, disabled };
        const extra = typeof className === 'function' ? className(state) : (className ?? '');
        return (
          <button type="button" className={`${ITEM} ${extra}`.trim()} onClick={onSelect} disabled={disabled}>
            {typeof children === 'function' ? children(state) : children}
          </button>
        );
      }}
    </MenuItem>
  );
}
