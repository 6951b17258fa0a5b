// A disk that can be made to run out of room under one folder, for the app
// started with these variables: the preloaded shim (disk-full-shim.c) fails
// writes there while the switch file exists.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { resolve } from 'node:path';

const SOURCE = resolve('tests/e2e/support/disk-full-shim.c');
const SHIM = resolve('build/disk-full-shim.so');

export class DiskFull {
  constructor(
    readonly dir: string,
    private readonly switchFile: string,
    /** How much of a file still fits once the disk is full. */
    private readonly room = 4096,
  ) {}

  /** The environment for the app: the shim built once and preloaded, aimed at `dir`. */
  env(): NodeJS.ProcessEnv {
    if (!existsSync(SHIM) || statSync(SHIM).mtimeMs < statSync(SOURCE).mtimeMs) {
      mkdirSync(resolve('build'), { recursive: true });
      execFileSync('cc', ['-shared', '-fPIC', '-O2', '-o', SHIM, SOURCE, '-ldl']);
    }
    return {
      LD_PRELOAD: SHIM,
      QUILLET_DISK_FULL_DIR: this.dir,
      QUILLET_DISK_FULL_SWITCH: this.switchFile,
      QUILLET_DISK_FULL_ROOM: String(this.room),
    };
  }

  /** From now on the folder takes no more than the first `room` bytes of any file. */
  fill(): void {
    writeFileSync(this.switchFile, '');
  }

  /** Room again. */
  free(): void {
    rmSync(this.switchFile, { force: true });
  }
}
