import { afterEach, describe, expect, it, vi } from 'vitest';
import { startTasks, timerTask, type StartupTask } from './startup-tasks';

afterEach(() => vi.useRealTimers());

describe('start-up tasks', () => {
  it('start in order, skip desktop-only ones in a browser, survive a failure and stop last first', () => {
    const log: string[] = [];
    const task = (name: string, order: number, desktopOnly = false, fail = false): StartupTask => ({
      name,
      order,
      desktopOnly,
      start: () => {
        if (fail) throw new Error(name);
        log.push(`start ${name}`);
        return () => log.push(`stop ${name}`);
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const tasks = [task('links', 60, true), task('escape', 20), task('broken', 30, false, true), task('drive', 40, true), task('menu', 10)];
    const stop = startTasks(tasks, false);
    expect(log).toEqual(['start menu', 'start escape']);
    stop();
    expect(log).toEqual(['start menu', 'start escape', 'stop escape', 'stop menu']);
    log.length = 0;
    startTasks(tasks, true)();
    expect(log).toEqual([
      'start menu',
      'start escape',
      'start drive',
      'start links',
      'stop links',
      'stop drive',
      'stop escape',
      'stop menu',
    ]);
  });

  it('ticks a timer task at its delay and then at its interval from the start, until stopped', () => {
    vi.useFakeTimers();
    const ticks: number[] = [];
    const stop = timerTask(8_000, () => ticks.push(Date.now()), 600_000)();
    const t0 = Date.now();
    vi.advanceTimersByTime(1_200_000);
    expect(ticks.map((t) => t - t0)).toEqual([8_000, 600_000, 1_200_000]);
    stop();
    vi.advanceTimersByTime(600_000);
    expect(ticks).toHaveLength(3);
  });
});
