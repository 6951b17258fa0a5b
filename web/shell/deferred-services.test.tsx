// @vitest-environment jsdom
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferredCalls, deferredDialog } from './deferred-services';
import type { QuilletServices } from './services';

afterEach(cleanup);

describe('deferredCalls', () => {
  it('loads the area on the first call only and passes arguments and answers through', async () => {
    const exportPdf = vi.fn(async (_root: HTMLElement, name: string) => name === 'Notebooks');
    const load = vi.fn(async () => ({ exportPdf }) as Pick<QuilletServices, 'exportPdf'>);
    const calls = deferredCalls(load, ['exportPdf']);
    expect(load).not.toHaveBeenCalled();
    const root = document.createElement('div');
    await expect(calls.exportPdf(root, 'Notebooks')).resolves.toBe(true);
    await expect(calls.exportPdf(root, 'Other')).resolves.toBe(false);
    expect(exportPdf).toHaveBeenCalledWith(root, 'Notebooks');
    expect(load).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['the area cannot load', () => Promise.reject(new Error('chunk missing')), 'chunk missing'],
    ['the call fails', async () => ({ syncDrive: () => Promise.reject(new Error('offline')) }), 'offline'],
  ])('rejects when %s', async (_case, load, message) => {
    const calls = deferredCalls(load as () => Promise<Pick<QuilletServices, 'syncDrive'>>, ['syncDrive']);
    await expect(calls.syncDrive()).rejects.toThrow(message);
  });
});

describe('deferredDialog', () => {
  it('renders nothing until its code is in, then the dialog with its props', async () => {
    let arrive: (c: (p: { title: string }) => React.ReactNode) => void = () => {};
    const Dialog = deferredDialog<{ title: string }>(() => new Promise((ok) => (arrive = ok)));
    const { container } = render(
      <main>
        <p>shelf</p>
        <Dialog title="Help" />
      </main>,
    );
    expect(screen.getByText('shelf')).toBeTruthy();
    expect(container.querySelector('[role="dialog"]')).toBeNull();
    arrive(({ title }) => <div role="dialog">{title}</div>);
    expect((await screen.findByRole('dialog')).textContent).toBe('Help');
  });
});
