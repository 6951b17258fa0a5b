import { describe, expect, it } from 'vitest';
import type { UpdateCheckResult } from './update-check';
import { UpdateController, type ControllerPorts } from './update-controller';
import { UpdateError, type UpdateStep } from './update-install';
import type { UpdateHandle } from './updater-plugin';

const update: UpdateHandle = { version: '1.0.10', rawJson: {}, downloadAndInstall: async () => {} };
const available = (over: Partial<Extract<UpdateCheckResult, { kind: 'available' }>> = {}): UpdateCheckResult => ({
  kind: 'available',
  version: '1.0.10',
  notes: '',
  required: false,
  update,
  ...over,
});

function setup(results: UpdateCheckResult[], over: Partial<ControllerPorts> = {}) {
  const deferred: string[] = [];
  let checks = 0;
  const ports: ControllerPorts = {
    check: async () => results[Math.min(checks++, results.length - 1)],
    install: async () => {},
    relaunch: async () => {},
    isDeferred: (v) => deferred.includes(v),
    defer: (v) => void deferred.push(v),
    ...over,
  };
  const c = new UpdateController(ports);
  return { c, deferred, checks: () => checks };
}

describe('which check results show', () => {
  it.each([
    ['current', { kind: 'current', version: '1.0.9' } as UpdateCheckResult, false],
    ['error', { kind: 'error', message: 'x' } as UpdateCheckResult, false],
    ['unsupported', { kind: 'unsupported' } as UpdateCheckResult, false],
    ['available', available(), true],
  ])('an automatic check shows %s: %s; a manual one always', async (_n, result, automatic) => {
    const a = setup([result]);
    await a.c.runUpdateCheck(false);
    expect(a.c.getView().shown !== null).toBe(automatic);
    await a.c.runUpdateCheck(true);
    expect(a.c.getView().shown).toBe(result);
  });

  it('skips a postponed version automatically, but not a required one or a manual check', async () => {
    const a = setup([available()]);
    a.deferred.push('1.0.10');
    await a.c.runUpdateCheck(false);
    expect(a.c.getView().shown).toBeNull();
    await a.c.runUpdateCheck(true);
    expect(a.c.getView().shown?.kind).toBe('available');

    const b = setup([available({ required: true })]);
    b.deferred.push('1.0.10');
    await b.c.runUpdateCheck(false);
    expect(b.c.getView().shown?.kind).toBe('available');
  });

  it('shares one check in flight between callers', async () => {
    let release!: (r: UpdateCheckResult) => void;
    let checks = 0;
    const { c } = setup([], { check: () => (checks++, new Promise((r) => (release = r))) });
    const auto = c.runUpdateCheck(false);
    const manual = c.runUpdateCheck(true);
    release({ kind: 'current', version: '1.0.9' });
    await Promise.all([auto, manual]);
    expect(checks).toBe(1);
    expect(c.getView().shown?.kind).toBe('current');
    const again = c.runUpdateCheck(true);
    release({ kind: 'current', version: '1.0.9' });
    await again;
    expect(checks).toBe(2);
  });

  it('turns a check that throws into the unreachable error', async () => {
    const { c } = setup([], { check: () => Promise.reject(new Error('boom')) });
    await c.runUpdateCheck(true);
    expect(c.getView().shown).toMatchObject({ kind: 'error', message: expect.stringContaining('could not reach') });
  });
});

describe('dismissing', () => {
  it('postpones a plain update for the run and in storage', async () => {
    const { c, deferred } = setup([available()]);
    await c.runUpdateCheck(true);
    c.dismissUpdateDialog();
    expect(c.getView().shown).toBeNull();
    expect(deferred).toEqual(['1.0.10']);
    deferred.length = 0; // storage lost: the run still remembers
    await c.runUpdateCheck(false);
    expect(c.getView().shown).toBeNull();
  });

  it('never closes a required update', async () => {
    const { c, deferred } = setup([available({ required: true })]);
    await c.runUpdateCheck(false);
    c.dismissUpdateDialog();
    expect(c.getView().shown?.kind).toBe('available');
    expect(deferred).toEqual([]);
  });

  it('closes the other views without postponing', async () => {
    const { c, deferred } = setup([{ kind: 'current', version: '1.0.9' }]);
    await c.runUpdateCheck(true);
    c.dismissUpdateDialog();
    expect(c.getView().shown).toBeNull();
    expect(deferred).toEqual([]);
  });

  it('does nothing while a step runs', async () => {
    let finish!: () => void;
    const { c } = setup([available()], {
      install: (_u, onStep) => (onStep({ step: 'backup' }), new Promise<void>((r) => (finish = r))),
    });
    await c.runUpdateCheck(true);
    const installing = c.startUpdateInstall();
    expect(c.getView().step).toEqual({ step: 'backup' });
    c.dismissUpdateDialog();
    expect(c.getView().shown?.kind).toBe('available');
    finish();
    await installing;
  });
});

describe('installing', () => {
  it('returns to the available view with a failure, ready to try again', async () => {
    const steps: UpdateStep[] = [];
    const { c } = setup([available()], {
      install: async (_u, onStep) => {
        onStep({ step: 'download', percent: 40 });
        steps.push(c.getView().step!);
        throw new UpdateError('install', 'The update\u2019s signature does not match the downloaded file.');
      },
    });
    await c.runUpdateCheck(true);
    await c.startUpdateInstall();
    expect(steps).toEqual([{ step: 'download', percent: 40 }]);
    expect(c.getView()).toMatchObject({ step: null, installed: false });
    expect(c.getView().failure).toMatch(/^The update was not installed\. .* Details: The update/);
    await c.runUpdateCheck(true); // no longer busy: checks again
    expect(c.getView().failure).not.toBe('');
  });

  it('after a failed restart: installed, hidden by Not now, brought back by a manual check only', async () => {
    let checks = 0;
    const { c } = setup([available()], {
      check: async () => (checks++, available()),
      install: async () => Promise.reject(new UpdateError('restart', 'exec failed')),
      relaunch: () => Promise.reject(new UpdateError('restart', 'again')),
    });
    await c.runUpdateCheck(true);
    await c.startUpdateInstall();
    expect(c.getView()).toMatchObject({ installed: true, step: null });
    c.dismissUpdateDialog();
    expect(c.getView()).toMatchObject({ hidden: true, shown: { kind: 'available' } });
    await c.runUpdateCheck(false);
    expect(c.getView().hidden).toBe(true);
    await c.runUpdateCheck(true);
    expect(c.getView().hidden).toBe(false);
    expect(checks).toBe(1);
    await c.restartAfterUpdate();
    expect(c.getView().failure).toContain('could not restart itself. Please close Vellora and open it again to finish. Details: again');
  });
});
