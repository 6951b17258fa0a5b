// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { Suspense } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferredComponent } from './deferred-component';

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
});
