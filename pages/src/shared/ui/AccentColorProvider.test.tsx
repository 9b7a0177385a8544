import { act, render, screen } from '@testing-library/react';
import colors from 'tailwindcss/colors';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeBridge, installFakeChannel, type Answer } from '../../test/fakeBridge';
import { AccentColorProvider, useAccentColor } from './AccentColorProvider';
import { ACCENT_STYLES, type AccentStyle } from './accentStyles';

let uninstall: (() => void) | undefined;
afterEach(() => uninstall?.());

/** Shows what the provider holds and lets the test change the accent like the preferences page. */
function Probe() {
  const { accentColor, accentConfig, setAccentColor } = useAccentColor();
  return (
    <>
      <output aria-label="accent">{accentColor}</output>
      <output aria-label="config">{accentConfig ? JSON.stringify(accentConfig) : 'none'}</output>
      <button onClick={() => setAccentColor('green')}>green</button>
    </>
  );
}

/** Renders the provider over a shell whose settings read the test answers by hand. */
async function renderWithSettingsRead() {
  const bridge = new FakeBridge();
  uninstall = installFakeChannel(bridge);
  render(
    <AccentColorProvider>
      <Probe />
    </AccentColorProvider>,
  );
  await vi.waitFor(() => expect(bridge.callsTo('storeGet')).toHaveLength(1));
  const [callId, file, key] = bridge.callsTo('storeGet')[0];
  return {
    file,
    key,
    answer: async (answer: Answer) => {
      await act(async () => {
        bridge.answer(callId as number, answer);
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
    },
  };
}

const accent = () => screen.getByLabelText('accent').textContent;
const config = () => screen.getByLabelText('config').textContent;

describe('AccentColorProvider', () => {
  it('reads the settings object from the settings file', async () => {
    const read = await renderWithSettingsRead();
    expect([read.file, read.key]).toEqual(['.settings.dat', 'settings']);
  });

  it('takes the stored accent and its styles', async () => {
    const read = await renderWithSettingsRead();
    expect(accent()).toBe('blue');
    await read.answer({ value: { showAnimations: true, accent: 'pink' } });
    expect(accent()).toBe('pink');
    expect(config()).toBe(JSON.stringify(ACCENT_STYLES.pink));
  });

  // The accent is changed before the answer arrives, so "blue" can only come from the answer.
  it.each([
    ['nothing is stored', null],
    ['the stored object has no accent', { compactMode: true }],
    ['the stored accent is empty', { accent: '' }],
  ])('falls back to blue when %s', async (_case, stored) => {
    const read = await renderWithSettingsRead();
    act(() => screen.getByRole('button', { name: 'green' }).click());
    expect(accent()).toBe('green');
    await read.answer({ value: stored });
    expect(accent()).toBe('blue');
    expect(config()).toBe(JSON.stringify(ACCENT_STYLES.blue));
  });

  it('stays on blue and writes to the console when the settings cannot be read', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const read = await renderWithSettingsRead();
    await read.answer({ error: 'store unavailable' });
    expect(accent()).toBe('blue');
    expect(config()).toBe(JSON.stringify(ACCENT_STYLES.blue));
    expect(consoleError).toHaveBeenCalledWith(expect.any(String), expect.objectContaining({ message: 'store unavailable' }));
  });

  it('keeps an accent it has no styles for, without a style set', async () => {
    const read = await renderWithSettingsRead();
    await read.answer({ value: { accent: 'teal' } });
    expect(accent()).toBe('teal');
    expect(config()).toBe('none');
  });

  it('lets a page change the accent at once', async () => {
    const read = await renderWithSettingsRead();
    await read.answer({ value: { accent: 'red' } });
    act(() => screen.getByRole('button', { name: 'green' }).click());
    expect(accent()).toBe('green');
    expect(config()).toBe(JSON.stringify(ACCENT_STYLES.green));
  });
});

describe('useAccentColor', () => {
  it('fails outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {}); // React reports the render error too
    expect(() => render(<Probe />)).toThrow(
      new Error('useAccentColor must be used within an AccentColorProvider'),
    );
  });
});

describe('accent style sets', () => {
  type Hex = string;
  const palette = colors as unknown as Record<string, Record<string, Hex>>;

  /** The colour a utility such as "dark:fill-rose-300" paints, per scheme. */
  function colourOf(classes: string, utility: string): { light?: Hex; dark?: Hex } {
    const result: { light?: Hex; dark?: Hex } = {};
    for (const cls of classes.split(/\s+/)) {
      const dark = cls.startsWith('dark:');
      const bare = dark ? cls.slice('dark:'.length) : cls;
      const match = new RegExp(`^${utility}-([a-z]+)-(\\d+)$`).exec(bare);
      if (!match) continue;
      result[dark ? 'dark' : 'light'] = palette[match[1]][match[2]];
    }
    // Without a dark variant the light colour applies in both schemes.
    return { light: result.light, dark: result.dark ?? result.light };
  }

  const luminance = (hex: Hex) => {
    const [r, g, b] = [1, 3, 5].map((i) => {
      const c = parseInt(hex.slice(i, i + 2), 16) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a: Hex, b: Hex) => {
    const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (high + 0.05) / (low + 0.05);
  };

  // name: main colour light/dark, text drawn on the accent background light/dark
  const table: Array<[string, Hex, Hex, Hex, Hex]> = [
    ['blue', '#2563eb', '#3b82f6', '#eff6ff', '#dbeafe'],
    ['purple', '#9333ea', '#a855f7', '#faf5ff', '#f3e8ff'],
    ['pink', '#fb7185', '#fda4af', '#881337', '#881337'],
    ['red', '#dc2626', '#ef4444', '#fef2f2', '#fee2e2'],
    ['orange', '#fbbf24', '#f59e0b', '#78350f', '#78350f'],
    ['yellow', '#fde047', '#fde047', '#713f12', '#713f12'],
    ['green', '#0d9488', '#2dd4bf', '#f0fdfa', '#134e4a'],
  ];

  it('covers exactly the seven accents', () => {
    expect(Object.keys(ACCENT_STYLES).sort()).toEqual(table.map(([name]) => name).sort());
  });

  it.each(table)('%s paints the table colours', (name, light, dark, onLight, onDark) => {
    const style: AccentStyle = ACCENT_STYLES[name as keyof typeof ACCENT_STYLES];
    const main = { light, dark };
    expect(colourOf(style.text, 'text')).toEqual(main);
    expect(colourOf(style.border, 'border')).toEqual(main);
    expect(colourOf(style.fill, 'fill')).toEqual(main);
    expect(colourOf(style.bg, 'bg')).toEqual(main);
    expect(colourOf(style.bg, 'text')).toEqual({ light: onLight, dark: onDark });
    // orange keeps its light ring in the dark scheme; yellow's ring is deeper than the
    // yellow it surrounds, or it would vanish on it
    const ring = name === 'orange' ? { light, dark: light } : name === 'yellow' ? { light: '#ca8a04', dark: '#facc15' } : main;
    expect(colourOf(style.ring, 'ring')).toEqual(ring);
  });

  // The stop button's symbol is drawn in the text colour on the accent: 3:1 at least, the
  // least a symbol needs to be made out.
  it.each(table)('%s: the symbol on the accent reads in both schemes', (_name, light, dark, onLight, onDark) => {
    expect(contrast(light, onLight)).toBeGreaterThanOrEqual(3);
    expect(contrast(dark, onDark)).toBeGreaterThanOrEqual(3);
  });
});
