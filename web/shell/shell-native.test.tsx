// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';

// The call layer is the shell's boundary: a small stand-in plays the shell.
const shell = vi.hoisted(() => ({
  desktop: true,
  handlers: new Map<string, Set<(p: unknown) => void>>(),
  calls: [] as Array<[string, unknown]>,
  answer: (_key: string, _args: unknown): Promise<unknown> => Promise.resolve(null),
  emit(event: string) {
    for (const h of this.handlers.get(event) ?? []) h(null);
  },
}));

vi.mock('./native', () => ({
  isDesktopApp: () => shell.desktop,
  callPlugin: (key: string, args?: unknown) => {
    shell.calls.push([key, args]);
    return shell.answer(key, args);
  },
  listenNative: (event: string, handler: (p: unknown) => void) => {
    if (!shell.desktop) return () => {};
    const set = shell.handlers.get(event) ?? new Set();
    set.add(handler);
    shell.handlers.set(event, set);
    return () => set.delete(handler);
  },
}));

import { listenForMenuUndoRedo } from './menu-undo-redo';
import { openExternalUrl } from './open-external';
import { setFullscreen } from './fullscreen';
import { FullscreenBar } from './FullscreenBar';

const exec = vi.fn();

beforeEach(() => {
  shell.desktop = true;
  shell.handlers.clear();
  shell.calls = [];
  shell.answer = () => Promise.resolve(null);
  exec.mockReset();
  (document as unknown as { execCommand: unknown }).execCommand = exec;
});

afterEach(() => vi.restoreAllMocks());

describe('listenForMenuUndoRedo', () => {
  it('sends a cancelable "vl-undo-redo" and runs the field undo when nobody handles it', () => {
    const stop = listenForMenuUndoRedo();
    const details: unknown[] = [];
    const onEvent = (e: Event) => details.push((e as CustomEvent).detail);
    window.addEventListener('vl-undo-redo', onEvent);
    shell.emit('vl-undo');
    shell.emit('vl-redo');
    expect(details).toEqual(['undo', 'redo']);
    expect(exec.mock.calls).toEqual([['undo'], ['redo']]);
    window.removeEventListener('vl-undo-redo', onEvent);
    stop();
  });

  it('leaves the field alone when the notebook view cancels the event', () => {
    const stop = listenForMenuUndoRedo();
    const cancel = (e: Event) => e.preventDefault();
    window.addEventListener('vl-undo-redo', cancel);
    shell.emit('vl-undo');
    expect(exec).not.toHaveBeenCalled();
    window.removeEventListener('vl-undo-redo', cancel);
    stop();
  });

  it('handles nothing after it was stopped', () => {
    listenForMenuUndoRedo()();
    shell.emit('vl-undo');
    expect(exec).not.toHaveBeenCalled();
  });

  it('does nothing outside the desktop app', () => {
    shell.desktop = false;
    const stop = listenForMenuUndoRedo();
    expect(shell.handlers.size).toBe(0);
    stop();
  });
});

describe('openExternalUrl', () => {
  it('opens through the shell when it can', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternalUrl('https://example.org/help');
    expect(shell.calls).toEqual([['opener:open_url', { url: 'https://example.org/help' }]]);
    expect(open).not.toHaveBeenCalled();
  });

  it('falls back to a browser window when the shell refuses, and never fails', async () => {
    shell.answer = () => Promise.reject('Not allowed');
    const open = vi.spyOn(window, 'open').mockImplementation(() => {
      throw new Error('blocked');
    });
    await expect(openExternalUrl('mailto:help@example.org')).resolves.toBeUndefined();
    expect(open).toHaveBeenCalledWith('mailto:help@example.org', '_blank', 'noopener,noreferrer');
  });

  it.each(['javascript:alert(1)', 'file:///etc/passwd', 'quillet://open/x', 'not a url'])('opens nothing for %s', async (url) => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternalUrl(url);
    expect(shell.calls).toEqual([]);
    expect(open).not.toHaveBeenCalled();
  });
});

describe('full screen', () => {
  it('desktop: sets the window state, then sends "qv:fullscreen"', async () => {
    const seen = vi.fn();
    window.addEventListener('qv:fullscreen', seen);
    await setFullscreen(true);
    expect(shell.calls).toEqual([['window:set_fullscreen', { fullscreen: true }]]);
    expect(seen).toHaveBeenCalledTimes(1);
    shell.answer = () => Promise.reject('refused');
    await expect(setFullscreen(false)).rejects.toBe('refused');
    expect(seen).toHaveBeenCalledTimes(1);
    window.removeEventListener('qv:fullscreen', seen);
  });

  it('browser without full-screen support: no change, the event is still sent', async () => {
    shell.desktop = false;
    const seen = vi.fn();
    window.addEventListener('qv:fullscreen', seen);
    await setFullscreen(true);
    expect(document.fullscreenElement ?? null).toBeNull();
    expect(seen).toHaveBeenCalledTimes(1);
    window.removeEventListener('qv:fullscreen', seen);
  });
});

describe('FullscreenBar', () => {
  let fullscreen = false;
  beforeEach(() => {
    fullscreen = false;
    shell.answer = async (key, args) => {
      if (key === 'window:is_fullscreen') return fullscreen;
      if (key === 'window:set_fullscreen') fullscreen = (args as { fullscreen: boolean }).fullscreen;
      return null;
    };
  });

  const flush = () => act(async () => {});

  it('F11 toggles full screen and shows the bar, which slides in on hover and hides 500 ms after', async () => {
    render(<FullscreenBar />);
    await flush();
    expect(screen.queryByRole('toolbar')).toBeNull();

    const key = new KeyboardEvent('keydown', { key: 'F11', cancelable: true });
    await act(async () => {
      window.dispatchEvent(key);
    });
    await flush();
    expect(key.defaultPrevented).toBe(true);
    expect(fullscreen).toBe(true);

    const bar = screen.getByRole('toolbar', { name: 'Full screen' });
    expect(bar.textContent).toContain('Vellora: Quillet');
    expect(bar.className).toBe('fs-bar');

    vi.useFakeTimers();
    try {
      fireEvent.mouseEnter(document.querySelector('.fs-hot')!);
      expect(bar.className).toBe('fs-bar show');
      fireEvent.mouseLeave(document.querySelector('.fs-hot')!);
      act(() => vi.advanceTimersByTime(300));
      fireEvent.mouseEnter(bar);
      act(() => vi.advanceTimersByTime(400));
      expect(bar.className).toBe('fs-bar show');
      fireEvent.mouseLeave(bar);
      act(() => vi.advanceTimersByTime(500));
      expect(bar.className).toBe('fs-bar');
    } finally {
      vi.useRealTimers();
    }

    fireEvent.click(screen.getByRole('button', { name: 'Exit full screen (F11)' }));
    await flush();
    await flush();
    expect(fullscreen).toBe(false);
    expect(screen.queryByRole('toolbar')).toBeNull();
  });

  it('on macOS shows no bar, but F11 still leaves full screen', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)');
    fullscreen = true;
    render(<FullscreenBar />);
    await flush();
    expect(screen.queryByRole('toolbar')).toBeNull();
    await act(async () => {
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F11', cancelable: true }));
    });
    await flush();
    expect(fullscreen).toBe(false);
  });
});
