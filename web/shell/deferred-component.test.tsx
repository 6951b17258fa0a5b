// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { Suspense } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferredComponent } from './deferred-component';
import { SCREEN_FAILED, ScreenBoundary } from './ScreenBoundary';

afterEach(cleanup);

const Greeting = ({ name }: { name: string }) => <p>Hello {name}</p>;

function renderInSuspense(element: React.ReactNode) {
  return render(<Suspense fallback={<p>waiting</p>}>{element}</Suspense>);
}

describe('deferredComponent', () => {
  it('loads on first render, shows the fallback meanwhile, and loads only once', async () => {
    const load = vi.fn(async () => Greeting);
    const { Component } = deferredComponent(load);
    renderInSuspense(<Component name="Ada" />);
    expect(screen.getByText('waiting')).toBeTruthy();
    expect(await screen.findByText('Hello Ada')).toBeTruthy();
    renderInSuspense(<Component name="Bo" />);
    expect(screen.getByText('Hello Bo')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('renders at once, without the fallback, once preloaded', async () => {
    const load = vi.fn(async () => Greeting);
    const { Component, preload } = deferredComponent(load);
    await Promise.all([preload(), preload()]);
    renderInSuspense(<Component name="Ada" />);
    expect(screen.queryByText('waiting')).toBeNull();
    expect(screen.getByText('Hello Ada')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('tries a failed load again', async () => {
    const load = vi.fn<() => Promise<typeof Greeting>>().mockRejectedValueOnce(new Error('chunk missing')).mockResolvedValue(Greeting);
    const { Component, preload } = deferredComponent(load);
    await expect(preload()).rejects.toThrow('chunk missing');
    await act(() => preload());
    renderInSuspense(<Component name="Ada" />);
    expect(screen.getByText('Hello Ada')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
  });

  it('after a failed opening, loads again at the next opening instead of showing the old failure', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let release: (c: typeof Greeting) => void = () => {};
    const load = vi
      .fn<() => Promise<typeof Greeting>>()
      .mockRejectedValueOnce(new Error('chunk missing'))
      .mockImplementationOnce(() => new Promise((ok) => (release = ok)));
    const { Component, preload } = deferredComponent(load);
    const open = () =>
      render(
        <ScreenBoundary screenKey="notebook" onBackToShelf={() => {}}>
          <Suspense fallback={<p>waiting</p>}>
            <Component name="Ada" />
          </Suspense>
        </ScreenBoundary>,
      );
    open();
    expect(await screen.findByText(SCREEN_FAILED)).toBeTruthy();
    cleanup();

    // The next opening asks for the code again (the cover does) and is drawn while it arrives.
    void preload();
    open();
    expect(screen.getByText('waiting')).toBeTruthy();
    await act(async () => release(Greeting));
    expect(await screen.findByText('Hello Ada')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
    vi.restoreAllMocks();
  });
});
