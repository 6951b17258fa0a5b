// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { clearDatabase } from '../data/test-support/fixtures';

// The shelf stands in for any screen: it throws while `shelf.broken` holds.
const shelf = vi.hoisted(() => ({ broken: 0 }));
vi.mock('../home/HomeScreen', () => ({
  HomeScreen: () => {
    if (shelf.broken > 0) {
      shelf.broken--;
      throw new Error('shelf exploded');
    }
    return <main className="home">My Notebooks</main>;
  },
}));

const { App } = await import('./App');
const { SCREEN_FAILED } = await import('./ScreenBoundary');

afterEach(async () => {
  cleanup();
  vi.restoreAllMocks();
  await clearDatabase();
});

describe('a screen that throws while drawing', () => {
  it('shows one sentence in its place, logs the error, and draws the shelf afresh on the way back', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    // React draws a failing screen more than once before it gives up.
    shelf.broken = Number.POSITIVE_INFINITY;
    await act(async () => {
      render(<App />);
    });
    const failed = screen.getByRole('alert');
    expect(failed.textContent).toContain(SCREEN_FAILED);
    expect(document.querySelector('.home')).toBeNull();
    expect(log.mock.calls.some((call) => call.some((arg) => arg instanceof Error && arg.message === 'shelf exploded'))).toBe(true);

    shelf.broken = 0;
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Back to My Notebooks' }));
    });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.querySelector('.home')!.textContent).toBe('My Notebooks');
  });
});
