// Service areas whose code loads on first use, so the shelf's first script
// carries none of it (print and PDF, Drive backup). Each asynchronous
// function loads its area and then calls the real one; a dialog renders
// nothing for the moment its code takes to arrive. A failed load rejects
// the call, as a failed call would.

import { createElement, Suspense, type ComponentType } from 'react';
import { deferredComponent } from './deferred-component';
import type { QuilletServices } from './services';

/** The names of the services that answer with a promise. */
export type AsyncServiceName = {
  [K in keyof QuilletServices]: QuilletServices[K] extends (...args: never[]) => Promise<unknown> ? K : never;
}[keyof QuilletServices];

/** For each of `names`, a function that loads `load`'s area on its first call and passes every call on. */
export function deferredCalls<K extends AsyncServiceName>(
  load: () => Promise<Pick<QuilletServices, K>>,
  names: readonly K[],
): Pick<QuilletServices, K> {
  const calls: Partial<Pick<QuilletServices, K>> = {};
  for (const name of names) {
    const call = async (...args: unknown[]) => {
      const area = await load();
      return (area[name] as (...a: unknown[]) => Promise<unknown>)(...args);
    };
    calls[name] = call as unknown as QuilletServices[K];
  }
  return calls as Pick<QuilletServices, K>;
}

/** A dialog whose code loads when it is first shown; until then it renders nothing. */
export function deferredDialog<P extends object>(load: () => Promise<ComponentType<P>>): ComponentType<P> {
  const { Component } = deferredComponent(load);
  return function DeferredDialog(props: P) {
    return createElement(Suspense, { fallback: null }, createElement(Component, props));
  };
}
