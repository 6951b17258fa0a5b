// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, render, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { AppProvider, type AppContextValue } from './AppContext';
import { useApp, useSaveState } from './useApp';
import { createSaveTracker, type SaveState } from './save-tracker';
import { BEFORE_QUIT_FUNCTION } from './before-quit';
import { NOTEBOOK_FLUSH_EVENT } from '../editor/notebook-flush';
import { errorText } from './errorText';
import { APP_VERSION, versionLine } from './product';

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const wrapper = ({ children }: { children?: ReactNode }) => <AppProvider>{children}</AppProvider>;

beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

describe('save tracking', () => {
  it('stays "saving" until the last of two saves settles, whatever the order', async () => {
    const states: SaveState[] = [];
    const tracker = createSaveTracker((s) => states.push(s));
    const first = deferred<string>();
    const second = deferred<string>();
    const a = tracker.track(first.promise);
    const b = tracker.track(second.promise);
    second.resolve('b');
    await expect(b).resolves.toBe('b');
    expect(states).toEqual(['saving']);
    first.resolve('a');
    await expect(a).resolves.toBe('a');
    expect(states).toEqual(['saving', 'saved']);
  });

  it('a failed save still counts down and its failure reaches the caller unchanged', async () => {
    const states: SaveState[] = [];
    const tracker = createSaveTracker((s) => states.push(s));
    const failure = 'Could not save.';
    await expect(tracker.track(Promise.reject(failure))).rejects.toBe(failure);
    expect(tracker.pending()).toBe(0);
    expect(states).toEqual(['saving', 'saved']);
  });

  it("the shell's before-quit call has the pages write at once and settles after the last pending save", async () => {
    const { result, unmount } = renderHook(() => useApp(), { wrapper });
    const beforeQuit = () => (window as unknown as Record<string, () => Promise<void>>)[BEFORE_QUIT_FUNCTION]();
    const save = deferred<void>();
    let flushes = 0;
    // An open page answers the flush with its write, which the tracker counts.
    const onFlush = () => {
      flushes++;
      void result.current.trackSave(save.promise);
    };
    window.addEventListener(NOTEBOOK_FLUSH_EVENT, onFlush);
    try {
      let settled = false;
      const quitting = beforeQuit().then(() => (settled = true));
      expect(flushes).toBe(1);
      await Promise.resolve();
      expect(settled).toBe(false);
      save.resolve();
      await quitting;
      expect(settled).toBe(true);
    } finally {
      window.removeEventListener(NOTEBOOK_FLUSH_EVENT, onFlush);
    }
    unmount();
    expect(BEFORE_QUIT_FUNCTION in window).toBe(false);
  });

  it('the provider shows the state and keeps one trackSave', async () => {
    const { result } = renderHook(() => ({ ...useApp(), saveState: useSaveState() }), { wrapper });
    const track = result.current.trackSave;
    const save = deferred<void>();
    let tracked!: Promise<void>;
    act(() => {
      tracked = result.current.trackSave(save.promise);
    });
    expect(result.current.saveState).toBe('saving');
    await act(async () => {
      save.resolve();
      await tracked;
    });
    expect(result.current.saveState).toBe('saved');
    expect(result.current.trackSave).toBe(track);
  });

  it('a save draws again only what shows the save state, not the other users of the app state', async () => {
    let appRenders = 0;
    const shown: string[] = [];
    let track!: AppContextValue['trackSave'];
    const User = () => {
      appRenders++;
      track = useApp().trackSave;
      return null;
    };
    const Label = () => {
      shown.push(useSaveState());
      return null;
    };
    render(
      <AppProvider>
        <User />
        <Label />
      </AppProvider>,
    );
    const before = appRenders;
    const save = deferred<void>();
    let tracked!: Promise<void>;
    act(() => {
      tracked = track(save.promise);
    });
    await act(async () => {
      save.resolve();
      await tracked;
    });
    expect(shown).toEqual(['saved', 'saving', 'saved']);
    expect(appRenders).toBe(before);
  });
});

describe('app state', () => {
  it('useApp outside the provider throws', () => {
    const Probe = () => {
      useApp();
      return null;
    };
    const original = console.error;
    console.error = () => {};
    try {
      expect(() => render(<Probe />)).toThrow('useApp outside provider');
    } finally {
      console.error = original;
    }
  });

  it('starts with the documented values', () => {
    const { result } = renderHook(() => useApp(), { wrapper });
    expect(result.current).toMatchObject({
      activeEditor: null,
      activePageId: null,
      reduceMotion: false,
      pen: { tool: 'off', size: 3, color: '#2a2a2a' },
      inkClearSignal: 0,
    });
    expect(result.current.typingStyle.current).toEqual({});
  });

  it('setPen merges, requestInkClear counts, the typing style outlives value rebuilds', () => {
    const { result } = renderHook(() => useApp(), { wrapper });
    const style = result.current.typingStyle;
    style.current.fontSize = '18px';
    act(() => result.current.setPen({ color: '#ff0000' }));
    expect(result.current.pen).toEqual({ tool: 'off', size: 3, color: '#ff0000' });
    act(() => result.current.requestInkClear());
    act(() => result.current.requestInkClear());
    expect(result.current.inkClearSignal).toBe(2);
    // The value was rebuilt three times; the style written before is still there.
    expect(result.current.typingStyle).toBe(style);
    expect(result.current.typingStyle.current).toEqual({ fontSize: '18px' });
  });

  it.each([
    ['1', true],
    ['true', false],
    ['0', false],
    [null, false],
  ])('"reduceMotion" stored as %s reads %s', (stored, expected) => {
    if (stored !== null) localStorage.setItem('reduceMotion', stored);
    const { result } = renderHook(() => useApp(), { wrapper });
    expect(result.current.reduceMotion).toBe(expected);
  });

  it('setReduceMotion stores "1" or "0"', () => {
    const { result } = renderHook(() => useApp(), { wrapper });
    act(() => result.current.setReduceMotion(true));
    expect(localStorage.getItem('reduceMotion')).toBe('1');
    act(() => result.current.setReduceMotion(false));
    expect(localStorage.getItem('reduceMotion')).toBe('0');
    expect(result.current.reduceMotion).toBe(false);
  });
});

describe('errorText', () => {
  it.each<[string, unknown, string]>([
    ['text with blanks around', '  Disk full  ', 'Disk full'],
    ['empty text', '', 'Fallback.'],
    ['blank text', ' \n ', 'Fallback.'],
    ['error with a message', new Error(' As it was '), ' As it was '],
    ['error with an empty message', new Error(''), 'Fallback.'],
    ['a number', 42, 'Fallback.'],
    ['nothing', undefined, 'Fallback.'],
    ['an object with a message but no error', { message: 'x' }, 'Fallback.'],
  ])('%s', (_name, err, expected) => {
    expect(errorText(err, 'Fallback.')).toBe(expected);
  });
});

it('versionLine joins title and version', () => {
  expect(versionLine()).toBe(`Vellora: Quillet · Version ${APP_VERSION}`);
  expect(APP_VERSION).toMatch(/^\d+\.\d+\.\d+$/);
});
