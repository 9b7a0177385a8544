import { act, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeBridge, installFakeChannel, type Answer } from '../../test/fakeBridge';
import { PlatformContainer } from './PlatformContainer';

let uninstall: (() => void) | undefined;
afterEach(() => uninstall?.());

async function renderContainer(answer: Answer) {
  const bridge = new FakeBridge();
  uninstall = installFakeChannel(bridge);
  const view = render(
    <PlatformContainer className="flex px-4" darwin="ml-16">
      <span>header</span>
    </PlatformContainer>,
  );
  const container = () => view.container.firstElementChild as HTMLElement;
  await vi.waitFor(() => expect(bridge.callsTo('platform')).toHaveLength(1));
  const before = container().className;
  await act(async () => {
    bridge.answer(bridge.callsTo('platform')[0][0] as number, answer);
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
  return { bridge, view, before, container };
}

describe('PlatformContainer', () => {
  it.each([
    ['darwin', 'darwin flex px-4 ml-16'],
    ['linux', 'linux flex px-4'],
    ['win32', 'win32 flex px-4'],
  ])('on %s has the classes "%s"', async (platform, classes) => {
    const { container, before } = await renderContainer({ value: platform });
    expect(before).toBe('flex px-4'); // no platform name until the shell answers
    expect(container().className).toBe(classes);
    expect(container().textContent).toBe('header');
  });

  it('asks for the platform only once, however often it is drawn', async () => {
    const { bridge, view } = await renderContainer({ value: 'darwin' });
    view.rerender(
      <PlatformContainer className="flex" darwin="ml-16">
        <span>again</span>
      </PlatformContainer>,
    );
    expect(view.container.firstElementChild!.className).toBe('darwin flex ml-16');
    expect(bridge.callsTo('platform')).toHaveLength(1);
  });

  it('keeps no platform name and no macOS classes when the question fails', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { container } = await renderContainer({ error: 'no platform' });
    expect(container().className).toBe('flex px-4');
    expect(consoleError).toHaveBeenCalled();
  });
});
