import type { AccentName } from '../settings/settings';

/**
 * Style classes of one accent. `bg` carries the text colour for content drawn on it.
 * Every member holds both schemes (the dark variant behind `dark:`), so a component
 * only joins the member it needs.
 */
export interface AccentStyle {
  ring: string;
  text: string;
  bg: string;
  border: string;
  fill: string;
}

// The class names are written out in full so that Tailwind finds them in this file.
export const ACCENT_STYLES: Readonly<Record<AccentName, AccentStyle>> = {
  blue: {
    ring: 'ring-blue-600 dark:ring-blue-500',
    text: 'text-blue-600 dark:text-blue-500',
    bg: 'bg-blue-600 text-blue-50 dark:bg-blue-500 dark:text-blue-100',
    border: 'border-blue-600 dark:border-blue-500',
    fill: 'fill-blue-600 dark:fill-blue-500',
  },
  purple: {
    ring: 'ring-purple-600 dark:ring-purple-500',
    text: 'text-purple-600 dark:text-purple-500',
    bg: 'bg-purple-600 text-purple-50 dark:bg-purple-500 dark:text-purple-100',
    border: 'border-purple-600 dark:border-purple-500',
    fill: 'fill-purple-600 dark:fill-purple-500',
  },
  pink: {
    ring: 'ring-rose-400 dark:ring-rose-300',
    text: 'text-rose-400 dark:text-rose-300',
    // Pale text on this pink is hard to read (contrast under 3:1): the dark rose in both schemes.
    bg: 'bg-rose-400 text-rose-900 dark:bg-rose-300 dark:text-rose-900',
    border: 'border-rose-400 dark:border-rose-300',
    fill: 'fill-rose-400 dark:fill-rose-300',
  },
  red: {
    ring: 'ring-red-600 dark:ring-red-500',
    text: 'text-red-600 dark:text-red-500',
    bg: 'bg-red-600 text-red-50 dark:bg-red-500 dark:text-red-100',
    border: 'border-red-600 dark:border-red-500',
    fill: 'fill-red-600 dark:fill-red-500',
  },
  orange: {
    // The focus ring keeps the lighter amber in the dark scheme as well.
    ring: 'ring-amber-400',
    text: 'text-amber-400 dark:text-amber-500',
    // Pale text on amber is hard to read: the dark amber instead.
    bg: 'bg-amber-400 text-amber-900 dark:bg-amber-500 dark:text-amber-900',
    border: 'border-amber-400 dark:border-amber-500',
    fill: 'fill-amber-400 dark:fill-amber-500',
  },
  yellow: {
    // A ring of the swatch's own pale yellow vanishes on it and on white: a deeper yellow.
    ring: 'ring-yellow-600 dark:ring-yellow-400',
    text: 'text-yellow-300 dark:text-yellow-300',
    bg: 'bg-yellow-300 text-yellow-900 dark:bg-yellow-300 dark:text-yellow-900',
    border: 'border-yellow-300 dark:border-yellow-300',
    fill: 'fill-yellow-300 dark:fill-yellow-300',
  },
  green: {
    ring: 'ring-teal-600 dark:ring-teal-400',
    text: 'text-teal-600 dark:text-teal-400',
    bg: 'bg-teal-600 text-teal-50 dark:bg-teal-400 dark:text-teal-900',
    border: 'border-teal-600 dark:border-teal-400',
    fill: 'fill-teal-600 dark:fill-teal-400',
  },
};

/** The style set of an accent name, or null for a name without one. */
export function accentStyleFor(name: string): AccentStyle | null {
  return Object.prototype.hasOwnProperty.call(ACCENT_STYLES, name)
    ? ACCENT_STYLES[name as AccentName]
    : null;
}
