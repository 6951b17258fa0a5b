// @vitest-environment jsdom
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { UpdateCheckResult } from './update-check';
import type { ControllerPorts } from './update-controller';
import { UpdateDialog } from './UpdateDialog';

vi.mock('../shell/native', () => ({ isDesktopApp: () => true }));

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('UpdateDialog timers in the desktop app', () => {
  it('checks 5 s after mounting, then every 6 hours, and stops when unmounted', async () => {
    vi.useFakeTimers();
    let checks = 0;
    const ports: ControllerPorts = {
      check: async (): Promise<UpdateCheckResult> => (checks++, { kind: 'current', version: '1.0.9' }),
      install: async () => {},
      relaunch: async () => {},
      isDeferred: () => false,
      defer: () => {},
    };
    const view = render(<UpdateDialog ports={ports} />);
    await act(async () => void vi.advanceTimersByTime(4999));
    expect(checks).toBe(0);
    await act(async () => void vi.advanceTimersByTime(1));
    expect(checks).toBe(1);
    await act(async () => void vi.advanceTimersByTime(21_600_000 - 5000 - 1));
    expect(checks).toBe(1);
    await act(async () => void vi.advanceTimersByTime(1));
    expect(checks).toBe(2);
    expect(document.querySelector('.modal')).toBeNull(); // automatic "current" stays silent
    view.unmount();
    await act(async () => void vi.advanceTimersByTime(21_600_000 * 2));
    expect(checks).toBe(2);
  });
});
