// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { UpdateCheckResult } from './update-check';
import { UpdateError } from './update-install';
import type { ControllerPorts } from './update-controller';
import { UpdateDialog } from './UpdateDialog';
import type { UpdateHandle } from './updater-plugin';

afterEach(cleanup);

const update: UpdateHandle = { version: '1.0.10', rawJson: {}, downloadAndInstall: async () => {} };

function mount(result: UpdateCheckResult, over: Partial<ControllerPorts> = {}) {
  const deferred: string[] = [];
  const ports: ControllerPorts = {
    check: async () => result,
    install: async () => {},
    relaunch: async () => {},
    isDeferred: () => false,
    defer: (v) => void deferred.push(v),
    ...over,
  };
  render(<UpdateDialog ports={ports} />);
  return { deferred };
}

const ask = () => act(async () => void window.dispatchEvent(new Event('qv:check-updates')));
const dialog = () => screen.queryByRole('dialog', { name: 'Update' });
const backdrop = () => document.querySelector('.modal-backdrop')!;

describe('UpdateDialog', () => {
  it('draws nothing until a check has something to show', async () => {
    mount({ kind: 'current', version: '1.0.9' });
    expect(dialog()).toBeNull();
    await ask();
    expect(dialog()?.textContent).toBe("You're up to dateVellora 1.0.9 is the newest version.Close");
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(dialog()).toBeNull();
  });

  it.each([
    [
      { kind: 'error', message: 'Vellora could not reach the update service just now.' },
      'UpdatesVellora could not reach the update service just now.Close',
    ],
    [{ kind: 'unsupported' }, 'UpdatesChecking for updates is available in the desktop app.Close'],
  ] as [UpdateCheckResult, string][])('shows %j', async (result, text) => {
    mount(result);
    await ask();
    expect(dialog()?.textContent).toBe(text);
  });

  it('offers an update with its notes cut to 1,200 code units, and Later postpones it', async () => {
    const notes = 'line one\n  two'.padEnd(5000, 'x');
    const { deferred } = mount({ kind: 'available', version: '1.0.10', notes, required: false, update });
    await ask();
    expect(screen.getByRole('heading').textContent).toBe('Update available');
    expect(dialog()?.textContent).toContain('Vellora 1.0.10 is ready. You have 1.0.9.');
    const shownNotes = document.querySelector('.update-notes') as HTMLElement;
    expect(shownNotes.textContent).toBe(notes.slice(0, 1200));
    expect(shownNotes.style.whiteSpace).toBe('pre-wrap');
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(dialog()).toBeNull();
    expect(deferred).toEqual(['1.0.10']);
  });

  it('keeps a required update on screen: no Later, the backdrop does nothing', async () => {
    mount({ kind: 'available', version: '1.0.10', notes: '', required: true, update });
    await ask();
    expect(screen.getByRole('heading').textContent).toBe('Update required');
    expect(dialog()?.textContent).toContain('This update is needed to keep Vellora working and secure.');
    expect(screen.queryByRole('button', { name: 'Later' })).toBeNull();
    fireEvent.click(backdrop());
    expect(dialog()).not.toBeNull();
  });

  it('shows the steps, disables the buttons, then Try again after a failure', async () => {
    let fail!: (e: unknown) => void;
    mount(
      { kind: 'available', version: '1.0.10', notes: '', required: false, update },
      {
        install: (_u, onStep) =>
          new Promise((_res, rej) => {
            onStep({ step: 'download', percent: 33 });
            fail = rej;
          }),
      },
    );
    await ask();
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Update now' })));
    expect(screen.getByRole('status').textContent).toBe('Downloading the update… 33%');
    expect(screen.getByRole('button', { name: 'Updating…' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Later' })).toHaveProperty('disabled', true);
    fireEvent.click(backdrop());
    expect(dialog()).not.toBeNull();
    await act(async () => fail('The update\u2019s signature does not match the downloaded file.'));
    expect(screen.queryByRole('status')).toBeNull();
    expect(document.querySelector('.error-text')?.textContent).toBe(
      'The update was not installed. Your notebooks were not changed. Please try again. Details: The update\u2019s signature does not match the downloaded file.',
    );
    expect(screen.getByRole('button', { name: 'Try again' })).toHaveProperty('disabled', false);
  });

  it('after a failed restart shows the installed view with Not now and Restart now', async () => {
    mount(
      { kind: 'available', version: '1.0.10', notes: '', required: true, update },
      {
        install: () => Promise.reject(new UpdateError('restart', 'exec failed')),
        relaunch: () => Promise.reject(new UpdateError('restart', 'still failing')),
      },
    );
    await ask();
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Update now' })));
    expect(screen.getByRole('heading').textContent).toBe('Update installed');
    expect(dialog()?.textContent).toContain('Vellora 1.0.10 is installed. It needs a restart to start using it.');
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Restart now' })));
    expect(document.querySelector('.error-text')?.textContent).toBe(
      'The update has been installed, but Vellora could not restart itself. Please close Vellora and open it again to finish. Details: still failing',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Not now' }));
    expect(dialog()).toBeNull();
    await ask();
    expect(screen.getByRole('heading').textContent).toBe('Update installed');
  });
});
