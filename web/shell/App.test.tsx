// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { clearDatabase, seedNotebook } from '../data/test-support/fixtures';
import { db } from '../data/db';
import { LINK_NOT_FOUND } from './notebook-links';

const shell = vi.hoisted(() => ({
  start: null as string[] | null,
  deliver: null as ((urls: string[]) => void) | null,
  startAsked: () => {},
}));
vi.mock('./shell-api', async (importOriginal) => ({
  ...(await importOriginal<typeof import('./shell-api')>()),
  startLinks: async () => {
    shell.startAsked();
    return shell.start;
  },
  onOpenLinks: async (handler: (urls: string[]) => void) => {
    shell.deliver = handler;
    return () => (shell.deliver = null);
  },
}));

const { openNotebookLink, startDriveTimer } = await import('./App');
const { provideServices } = await import('./services');

beforeEach(async () => {
  await clearDatabase();
  shell.start = null;
  shell.deliver = null;
  shell.startAsked = () => {};
});
afterEach(clearDatabase);

const until = async (check: () => boolean) => {
  for (let i = 0; i < 100 && !check(); i++) await new Promise((r) => setTimeout(r, 10));
};

describe('notebook links', () => {
  it('opens the cover of the first start link, then of each delivery', async () => {
    const { nb: a } = await seedNotebook({ title: 'A' }, 1);
    const { nb: b } = await seedNotebook({ title: 'B' }, 1);
    shell.start = [`quillet://open/${a.id}?from=desktop`, `quillet://open/${b.id}`];
    const shown: string[] = [];
    const stop = openNotebookLink(
      (id) => shown.push(id),
      () => {},
    );
    await until(() => shown.length === 1);
    shell.deliver!([`quillet://open/${b.id}`]);
    await until(() => shown.length === 2);
    expect(shown).toEqual([a.id, b.id]);
    stop();
    expect(shell.deliver).toBeNull();
  });

  it('handles a delivery that comes while the start links are read after them', async () => {
    const { nb: a } = await seedNotebook({ title: 'A' }, 1);
    const { nb: b } = await seedNotebook({ title: 'B' }, 1);
    shell.start = [`quillet://open/${a.id}`];
    shell.startAsked = () => shell.deliver!([`quillet://open/${b.id}`]);
    const shown: string[] = [];
    openNotebookLink(
      (id) => shown.push(id),
      () => {},
    );
    await until(() => shown.length === 2);
    expect(shown).toEqual([a.id, b.id]);
  });

  it('shows the notice for a notebook in the Trash or gone, and ignores other links', async () => {
    const { nb } = await seedNotebook({ title: 'Old', deletedAt: 5 }, 1);
    const notices: string[] = [];
    const shown: string[] = [];
    openNotebookLink(
      (id) => shown.push(id),
      (t) => notices.push(t),
    );
    await until(() => shell.deliver !== null);
    shell.deliver!([`quillet://open/${nb.id}`]);
    shell.deliver!(['quillet://open/no-such-notebook']);
    shell.deliver!([`QUILLET://open/${nb.id}`]);
    await until(() => notices.length === 2);
    await new Promise((r) => setTimeout(r, 50));
    expect(notices).toEqual([LINK_NOT_FOUND, LINK_NOT_FOUND]);
    expect(shown).toEqual([]);
    expect(await db.notebooks.count()).toBe(1);
  });
});

describe('the Drive timer', () => {
  afterEach(() => vi.useRealTimers());

  it('ticks at 8 s and every 10 min from the mount, syncing only while connected, and stops', async () => {
    vi.useFakeTimers();
    let connected = false;
    const syncDrive = vi.fn(() => Promise.reject(new Error('offline')));
    provideServices({ driveConnected: () => connected, syncDrive });
    const stop = startDriveTimer();
    await vi.advanceTimersByTimeAsync(8_000);
    expect(syncDrive).not.toHaveBeenCalled(); // not connected at 8 s
    connected = true;
    await vi.advanceTimersByTimeAsync(600_000 - 8_000 - 1);
    expect(syncDrive).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1); // the 10-minute tick
    expect(syncDrive).toHaveBeenCalledTimes(1);
    expect(syncDrive).toHaveBeenCalledWith();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(syncDrive).toHaveBeenCalledTimes(2);
    stop();
    await vi.advanceTimersByTimeAsync(1_200_000);
    expect(syncDrive).toHaveBeenCalledTimes(2);
  });
});
