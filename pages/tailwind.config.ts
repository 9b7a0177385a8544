import type { Config } from 'tailwindcss';
import defaultTheme from 'tailwindcss/defaultTheme';

export default {
  content: ['./*.html', './src/**/*.{ts,tsx}'],
  // The operating system's appearance picks the scheme; no page switches it.
  darkMode: 'media',
  theme: {
    extend: {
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
