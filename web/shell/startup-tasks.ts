// The interface's start-up tasks: things that run once when the root
// mounts and stop when it unmounts (timers, listeners, subscriptions).
// Subsystems plug theirs in with `registerStartupTask` when their module
// loads; the root starts the registered tasks and its own in `order`, skips
// the desktop-only ones in a plain browser, and keeps one task's failure
// from stopping the others. The order of the root's own tasks leaves room
// between them: the menu bridge 10, the Escape rule 20, the title pass 30,
// the Drive timer 40, the Notebooks folder 50, notebook links 60.

/** What a started task returns: the function that stops it, or nothing. */
export type StopTask = (() => void) | void;

export interface StartupTask {
  /** A short name, for a failure printed to the console. */
  name: string;
  /** Start order; lower first. */
  order: number;
  /** Starts only in the desktop app. */
  desktopOnly?: boolean;
  start(): StopTask;
}

const registered: StartupTask[] = [];

/** Adds a task that the root starts with its own on every mount. */
export function registerStartupTask(task: StartupTask): void {
  registered.push(task);
}

/** The registered tasks, in registration order. */
export function registeredStartupTasks(): readonly StartupTask[] {
  return registered;
}

/**
 * Starts `tasks` in order (desktop-only ones only when `desktop`); resolves
 * nothing, returns the function that stops every started task, last first.
 */
export function startTasks(tasks: readonly StartupTask[], desktop: boolean): () => void {
  const stops: (() => void)[] = [];
  const ordered = tasks.map((task, i) => ({ task, i })).sort((a, b) => a.task.order - b.task.order || a.i - b.i);
  for (const { task } of ordered) {
    if (task.desktopOnly && !desktop) continue;
    try {
      const stop = task.start();
      if (stop) stops.push(stop);
    } catch (err) {
      console.error(`start-up task "${task.name}" failed`, err);
    }
  }
  return () => {
    for (const stop of stops.reverse()) {
      try {
        stop();
      } catch (err) {
        console.error('stopping a start-up task failed', err);
      }
    }
  };
}

/** A task that runs `fn` once `ms` after the start, and repeats every `everyMs` when given. */
export function timerTask(ms: number, fn: () => void, everyMs?: number): () => () => void {
  return () => {
    const once = setTimeout(fn, ms);
    const repeat = everyMs === undefined ? undefined : setInterval(fn, everyMs);
    return () => {
      clearTimeout(once);
      if (repeat !== undefined) clearInterval(repeat);
    };
  };
}
