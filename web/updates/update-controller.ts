// The Update dialog's state for the run, kept out of React so every rule
// (which check results show, what dismissing does per view, the one check
// in flight, busy during an install) is plain code under test. The
// component subscribes and draws.
import { deferUpdate, isUpdateDeferred } from './deferral';
import { checkForUpdate, updateUnreachableMessage, type UpdateCheckResult } from './update-check';
import { installUpdate, relaunchApp, UpdateError, updateFailureText, type UpdateStep } from './update-install';

export const UPDATE_FIRST_CHECK_MS = 5000;
export const UPDATE_CHECK_INTERVAL_MS = 21_600_000;

/** What is drawn; a new object on every change. */
export interface UpdateView {
  shown: UpdateCheckResult | null;
  step: UpdateStep | null;
  failure: string;
  installed: boolean;
  hidden: boolean;
}

export interface ControllerPorts {
  check: () => Promise<UpdateCheckResult>;
  install: typeof installUpdate;
  relaunch: () => Promise<void>;
  isDeferred: (version: string) => boolean;
  defer: (version: string) => void;
}

const defaultPorts: ControllerPorts = {
  check: () => checkForUpdate(),
  install: (update, onStep) => installUpdate(update, onStep),
  relaunch: () => relaunchApp(),
  isDeferred: (v) => isUpdateDeferred(v),
  defer: (v) => deferUpdate(v),
};

export class UpdateController {
  private view: UpdateView = { shown: null, step: null, failure: '', installed: false, hidden: false };
  private dismissedVersion: string | null = null;
  private busy = false;
  private inFlight: Promise<UpdateCheckResult> | null = null;
  private listeners = new Set<() => void>();

  constructor(private ports: ControllerPorts = defaultPorts) {}

  getView = (): UpdateView => this.view;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(changes: Partial<UpdateView>) {
    this.view = { ...this.view, ...changes };
    for (const l of this.listeners) l();
  }

  /** One check, shared by every caller while it runs; shows what qualifies. */
  async runUpdateCheck(manual: boolean): Promise<void> {
    if (this.busy) {
      if (manual) this.set({ hidden: false });
      return;
    }
    if (!this.inFlight) {
      const running = this.ports.check().catch((): UpdateCheckResult => ({ kind: 'error', message: updateUnreachableMessage() }));
      this.inFlight = running;
      void running.finally(() => {
        if (this.inFlight === running) this.inFlight = null;
      });
    }
    const result = await this.inFlight;
    if (this.busy) return;
    if (!manual) {
      if (result.kind !== 'available') return;
      const postponed = result.version === this.dismissedVersion || this.ports.isDeferred(result.version);
      if (!result.required && postponed) return;
    }
    this.set({ hidden: false, shown: result });
  }

  /** Later, Close, Not now and the backdrop. */
  dismissUpdateDialog = (): void => {
    const { shown, step, installed } = this.view;
    if (step) return;
    if (installed) return this.set({ hidden: true });
    if (shown?.kind === 'available') {
      if (shown.required) return;
      this.dismissedVersion = shown.version;
      this.ports.defer(shown.version);
    }
    this.set({ shown: null, failure: '' });
  };

  /** The primary button of an offered update: the install, with its steps and failures on show. */
  startUpdateInstall = async (): Promise<void> => {
    const { shown } = this.view;
    if (shown?.kind !== 'available' || this.busy) return;
    this.busy = true;
    this.set({ failure: '' });
    try {
      await this.ports.install(shown.update, (step) => this.set({ step }));
    } catch (err) {
      const restartFailed = err instanceof UpdateError && err.stage === 'restart';
      if (restartFailed) this.set({ step: null, failure: updateFailureText(err), installed: true });
      else {
        this.busy = false;
        this.set({ step: null, failure: updateFailureText(err) });
      }
    }
  };

  /** Restart now, after an install whose own restart failed. */
  restartAfterUpdate = async (): Promise<void> => {
    this.set({ failure: '', step: { step: 'restart' } });
    try {
      await this.ports.relaunch();
    } catch (err) {
      this.set({ step: null, failure: updateFailureText(err) });
    }
  };
}
