// A component whose code is loaded only when it is first needed, or earlier
// by `preload`, so the first screen does not wait for code it never shows.
// Once loaded it renders at once, without passing through Suspense again.
//
// React's `lazy` keeps a rejected load for good, so a failed load hands out
// a fresh `lazy` at the next `preload` (the next opening asks for one). The
// render that follows a failure keeps the failed one: it shows the error
// instead of loading again and again.

import { createElement, lazy, type ComponentType } from 'react';

export interface DeferredComponent<P extends object> {
  Component: ComponentType<P>;
  /** Starts loading (once, or again after a failure); resolves when the component can render without waiting. */
  preload(): Promise<unknown>;
}

export function deferredComponent<P extends object>(load: () => Promise<ComponentType<P>>): DeferredComponent<P> {
  let loaded: ComponentType<P> | undefined;
  let loading: Promise<ComponentType<P>> | undefined;
  let failed = false;
  const startLoad = () =>
    (loading ??= load().then(
      (component) => (loaded = component),
      (err: unknown) => {
        loading = undefined;
        failed = true;
        throw err;
      },
    ));
  const freshWaiting = () => lazy(async () => ({ default: await startLoad() }));
  let Waiting = freshWaiting();
  const preload = () => {
    if (failed) {
      failed = false;
      Waiting = freshWaiting();
    }
    return startLoad();
  };
  function Deferred(props: P) {
    return createElement(loaded ?? Waiting, props);
  }
  return { Component: Deferred, preload };
}
