import type { Config } from 'tailwindcss';
import defaultTheme from 'tailwindcss/defaultTheme';

export default {
  content: ['./*.html', './src/**/*.{ts,tsx}'],
  // The system's appearance picks the scheme unless the page's root carries the theme chosen in
  // Preferences (class "light" or "dark", src/shared/settings/theme.ts). `:where` keeps the variant's weight
  // that of the media query it replaces, so no other rule's order of precedence changes.
  darkMode: ['variant', ['@media (prefers-color-scheme: dark) { &:not(:where(.light *)) }', '&:where(.dark *)']],
  theme: {
    extend: {
      // Badges and the header's groups grow in; both leave at once.
      keyframes: {
        'grow-in': { from: { transform: 'scale(0)' }, to: { transform: 'scale(1)' } },
        'grow-x': { from: { transform: 'scaleX(0)' }, to: { transform: 'scaleX(1)' } },
        'menu-in': { from: { opacity: '0', transform: 'scale(0.95)' }, to: { opacity: '1', transform: 'scale(1)' } },
        'menu-out': { from: { opacity: '1', transform: 'scale(1)' }, to: { opacity: '0', transform: 'scale(0.95)' } },
        'bar-in': { from: { opacity: '0', transform: 'scale(0)' }, to: { opacity: '1', transform: 'scale(1)' } },
        'bar-out': { from: { opacity: '1', transform: 'scale(1)' }, to: { opacity: '0', transform: 'scale(0)' } },
      },
      animation: {
        'grow-in': 'grow-in 100ms ease-out',
        'grow-x': 'grow-x 100ms ease-out',
        'menu-in': 'menu-in 100ms ease-out',
        'menu-out': 'menu-out 75ms ease-in forwards',
        'bar-in': 'bar-in 100ms ease-out',
        'bar-out': 'bar-out 75ms ease-in forwards',
      },
      fontFamily: {
        sans: [
          'ui-sans-serif',
          'system-ui',
          '-apple-system',
          'BlinkMacSystemFont',
          '"Segoe UI"',
          'Roboto',
          '"Helvetica Neue"',
          'Arial',
          '"Noto Sans"',
          'sans-serif',
          ...defaultTheme.fontFamily.sans.filter((f) => f.includes('Emoji')),
        ],
      },
    },
  },
  plugins: [],
} satisfies Config;
