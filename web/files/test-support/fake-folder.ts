// An in-memory stand-in for the native folder commands: folders of files
// with modification times in whole seconds, the same answers and error
// texts as the shell, counters of what was read and written, and switches
// that make a command fail or wait.
import type { CommandArgs } from '../../shell/native';
import type { FolderCommands, OpenedFolder } from '../folder-commands';

interface FakeFile {
  bytes: Uint8Array;
  mtime: number;
}

const MISSING = 'The notebooks folder is missing or cannot be reached.';

function isDiaryName(name: string): boolean {
  const bytes = new TextEncoder().encode(name).length;
  return (
    bytes >= 1 &&
    bytes <= 220 &&
    !/[/\\\0]/.test(name) &&
    !name.includes('..') &&
    name.toLowerCase().endsWith('.diary')
  );
}

export class FakeFolders implements FolderCommands {
  readonly folders = new Map<string, Map<string, FakeFile>>();
  /** The clock of modification times, in seconds. */
  now = 1_700_000_000;
  desktop = true;
  /** What the folder picker answers. */
  picked: string | null = null;
  /** Folders whose writes fail as on a read-only or full disk. */
  readonly unwritable = new Set<string>();
  /** Folders whose listing fails. */
  readonly unlistable = new Set<string>();
  /** When set, each write waits for it before it lands. */
  writeGate: Promise<void> | null = null;
  /** Writes waiting at the gate. */
  waiting = 0;
  /** Bookmark commands of a sandboxed build; unset: not sandboxed. */
  bookmarks: {
    create?: (path: string) => string;
    open?: (bookmark: string) => OpenedFolder | null;
  } = {};
  readonly counts = { lists: 0, reads: 0, writes: 0, removes: 0 };
  readonly calls: string[] = [];

  folder(dir: string): Map<string, FakeFile> {
    let f = this.folders.get(dir);
    if (!f) this.folders.set(dir, (f = new Map()));
    return f;
  }

  /** Puts a file in a folder as the user or another computer would. */
  put(dir: string, name: string, text: string | Uint8Array, mtime = this.now): void {
    this.folder(dir).set(name, { bytes: typeof text === 'string' ? new TextEncoder().encode(text) : text, mtime });
  }

  text(dir: string, name: string): string | undefined {
    const f = this.folders.get(dir)?.get(name);
    return f ? new TextDecoder().decode(f.bytes) : undefined;
  }

  names(dir: string): string[] {
    return [...(this.folders.get(dir)?.keys() ?? [])].sort();
  }

  /** Resolves once a write waits at the gate. */
  async untilWriteWaits(): Promise<void> {
    while (this.waiting === 0) await new Promise((r) => setTimeout(r, 5));
  }

  resetCounts(): void {
    Object.assign(this.counts, { lists: 0, reads: 0, writes: 0, removes: 0 });
    this.calls.length = 0;
  }

  available(): boolean {
    return this.desktop;
  }

  async pickFolder(): Promise<string | null> {
    return this.picked;
  }

  async reveal(): Promise<void> {}

  async call<T>(name: string, args?: CommandArgs, headers: Record<string, string> = {}): Promise<T> {
    this.calls.push(name);
    return (await this.answer(name, args, headers)) as T;
  }

  private async answer(name: string, args: CommandArgs | undefined, headers: Record<string, string>): Promise<unknown> {
    const a = (args ?? {}) as Record<string, string>;
    const folderOf = (dir: string) => {
      const f = this.folders.get(dir);
      if (!f) throw MISSING;
      return f;
    };
    switch (name) {
      case 'list_diaries': {
        this.counts.lists++;
        const f = folderOf(a.dir);
        if (this.unlistable.has(a.dir)) throw 'Could not read the folder: Permission denied (os error 13)';
        return [...f].filter(([n]) => isDiaryName(n)).map(([n, file]) => [n, file.mtime]);
      }
      case 'read_diary': {
        if (!isDiaryName(a.name)) throw 'Invalid file name';
        const file = folderOf(a.dir).get(a.name);
        this.counts.reads++;
        if (!file) throw `Could not read ${a.name}: No such file or directory (os error 2)`;
        return new TextDecoder().decode(file.bytes);
      }
      case 'remove_diary': {
        if (!isDiaryName(a.name)) throw 'Invalid file name';
        folderOf(a.dir).delete(a.name);
        this.counts.removes++;
        return null;
      }
      case 'write_file_at': {
        const path = headers['x-path'] ?? '';
        const cut = path.lastIndexOf('/');
        const dir = path.slice(0, cut);
        const file = path.slice(cut + 1);
        if (!(args instanceof Uint8Array)) throw 'Expected raw file bytes';
        if (this.writeGate) {
          this.waiting++;
          await this.writeGate;
          this.waiting--;
        }
        const f = this.folders.get(dir);
        if (!f) throw `Could not write ${path}: No such file or directory (os error 2)`;
        if (this.unwritable.has(dir)) throw `Could not write ${path}: Permission denied (os error 13)`;
        f.set(file, { bytes: args.slice(), mtime: this.now });
        this.counts.writes++;
        return null;
      }
      case 'folder_bookmark_create':
        return this.bookmarks.create ? this.bookmarks.create(a.path) : '';
      case 'folder_bookmark_open':
        return this.bookmarks.open ? this.bookmarks.open(a.bookmark) : null;
      default:
        throw `Unknown command ${name}`;
    }
  }
}
