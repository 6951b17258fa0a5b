// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { newBannerMessage } from './banner';
import { TopBanner } from './TopBanner';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('top banner', () => {
  it.each([
    ['note', 'status', 5000],
    ['error', 'alert', 9000],
  ] as const)('a %s is announced as %s and closes itself after %i ms', (kind, role, ms) => {
    const onClose = vi.fn();
    render(<TopBanner message={newBannerMessage(kind, 'Saved.')} onClose={onClose} />);
    expect(screen.getByRole(role).className).toBe(`top-banner ${kind}`);
    act(() => vi.advanceTimersByTime(ms - 1));
    expect(onClose).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a second note of the same text starts its own countdown; redrawing does not', () => {
    const onClose = vi.fn();
    const first = newBannerMessage('note', 'Backed up 1 notebook.');
    const view = render(<TopBanner message={first} onClose={onClose} />);
    act(() => vi.advanceTimersByTime(3000));
    view.rerender(<TopBanner message={first} onClose={() => onClose()} />);
    act(() => vi.advanceTimersByTime(1000));
    view.rerender(<TopBanner message={newBannerMessage('note', 'Backed up 1 notebook.')} onClose={onClose} />);
    act(() => vi.advanceTimersByTime(4999));
    expect(onClose).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(1));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('draws nothing without a message, and the cross dismisses', () => {
    const onClose = vi.fn();
    const view = render(<TopBanner message={null} onClose={onClose} />);
    expect(view.container.innerHTML).toBe('');
    view.rerender(<TopBanner message={newBannerMessage('error', 'No.')} onClose={onClose} />);
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss message' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('unmounting stops the countdown', () => {
    const onClose = vi.fn();
    const view = render(<TopBanner message={newBannerMessage('note', 'x')} onClose={onClose} />);
    view.unmount();
    act(() => vi.advanceTimersByTime(10_000));
    expect(onClose).not.toHaveBeenCalled();
  });
});
