// A component whose code is loaded only when it is first needed, or earlier
// by `preload`, so the first screen does not wait for code it never shows.
// Once loaded it renders at once, without passing through Suspense again.

import { createElement, lazy, type ComponentType } from 'react';

export interface DeferredComponent<P extends object> {
  Component: ComponentType<P>;
  /** Starts loading (once); resolves when the component can render without waiting. */
  preload(): Promise<unknown>;
}

export function deferredComponent<P extends object>(load: () => Promise<ComponentType<P>>): DeferredComponent<P> {
  let loaded: ComponentType<P> | undefined;
  let loading: Promise<ComponentType<P>> | undefined;
  const preload = () =>
    (loading ??= load().then(
      (component) => (loaded = component),
      (err: unknown) => {
        // A failed load may be tried again by the next render.
        loading = undefined;
        throw err;
      },
    ));
  const Waiting = lazy(async () => ({ default: await preload() }));
  function Deferred(props: P) {
    return createElement(loaded ?? Waiting, props);
  }
  return { Component: Deferred, preload };
}
