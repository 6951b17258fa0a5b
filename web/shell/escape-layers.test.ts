// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { isTopmostLayer, listenForEscape, topmostBackdrop } from './escape-layers';

/** Backdrops in document order; each records its clicks. */
function layers(...classes: string[]): { els: HTMLElement[]; clicks: number[] } {
  const clicks = classes.map(() => 0);
  const els = classes.map((extra, i) => {
    const el = document.createElement('div');
    el.className = `modal-backdrop ${extra}`.trim();
    el.addEventListener('click', () => clicks[i]++);
    document.body.appendChild(el);
    return el;
  });
  return { els, clicks };
}

const escape = () => window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', cancelable: true }));

afterEach(() => {
  document.body.innerHTML = '';
});

describe('topmostBackdrop', () => {
  it('is the last backdrop, or a name-clash backdrop wherever it stands', () => {
    expect(topmostBackdrop()).toBeNull();
    const { els } = layers('', '');
    expect(topmostBackdrop()).toBe(els[1]);
    expect(isTopmostLayer(els[0])).toBe(false);
    const clash = layers('clash-backdrop').els[0];
    document.body.prepend(clash);
    expect(topmostBackdrop()).toBe(clash);
    expect(isTopmostLayer(null)).toBe(false);
  });
});

describe('listenForEscape', () => {
  it('clicks the topmost backdrop only, and leaves everything when the clash dialog is on top', () => {
    const stop = listenForEscape();
    const { clicks } = layers('', '');
    escape();
    expect(clicks).toEqual([0, 1]);
    const clash = layers('clash-backdrop');
    escape();
    expect([...clicks, ...clash.clicks]).toEqual([0, 1, 0]);
    stop();
  });

  it('leaves an Escape another listener already took', () => {
    const stop = listenForEscape();
    const { clicks } = layers('');
    const take = (e: Event) => e.preventDefault();
    window.addEventListener('keydown', take, { capture: true });
    escape();
    window.removeEventListener('keydown', take, { capture: true });
    expect(clicks).toEqual([0]);
    stop();
    escape();
    expect(clicks).toEqual([0]);
  });
});
