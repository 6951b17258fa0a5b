import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { endTypingHold, holdBackspace, holdText, isHoldingPage, startTypingHold, typingHold } from './typing-hold';

describe('typing hold', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    endTypingHold();
    vi.useRealTimers();
  });

  it('replays a, b and a line break into the source page 5000 ms after the hold began', () => {
    const replay = vi.fn();
    startTypingHold('p1', replay);
    for (const ch of ['a', 'b', 'c']) holdText(ch);
    holdBackspace();
    holdText('\n');
    expect(isHoldingPage('p1')).toBe(true);
    expect(isHoldingPage('p2')).toBe(false);
    vi.advanceTimersByTime(4999);
    expect(replay).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(replay).toHaveBeenCalledExactlyOnceWith('ab\n');
    expect(typingHold.hold).toBe(false);
    expect(typingHold.text).toBe('');
  });

  it('ends with the held text, and its timer then replays nothing', () => {
    const replay = vi.fn();
    startTypingHold('p1', replay);
    holdText('xy');
    expect(endTypingHold()).toBe('xy');
    vi.advanceTimersByTime(6000);
    expect(replay).not.toHaveBeenCalled();
    expect(endTypingHold()).toBe('');
  });

  it('a second start drops the first hold, its text and its timer', () => {
    const first = vi.fn();
    const second = vi.fn();
    startTypingHold('p1', first);
    holdText('old');
    vi.advanceTimersByTime(3000);
    startTypingHold('p2', second);
    expect(typingHold.text).toBe('');
    vi.advanceTimersByTime(2500);
    expect(first).not.toHaveBeenCalled();
    holdText('new');
    vi.advanceTimersByTime(2500);
    expect(second).toHaveBeenCalledWith('new');
    expect(first).not.toHaveBeenCalled();
  });

  it('replays nothing when nothing was held, and Backspace on an empty hold does nothing', () => {
    const replay = vi.fn();
    startTypingHold('p1', replay);
    holdBackspace();
    expect(typingHold.text).toBe('');
    vi.advanceTimersByTime(5000);
    expect(replay).not.toHaveBeenCalled();
    expect(typingHold.hold).toBe(false);
  });
});
