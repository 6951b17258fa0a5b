// The shell's folder commands (list, read, write, remove, and the folder
// access of an unsandboxed build) over real files, for runs of the folder
// engine outside the app: in Chromium through an http handler, and in the
// benchmark in Node. Same answers and error sentences as the shell; a write
// goes to a temporary sibling that is renamed over the target.
import { randomBytes } from 'node:crypto';
import { lstat, readdir, readFile, rename, rm, stat, unlink, writeFile } from 'node:fs/promises';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { basename, dirname, join } from 'node:path';

const MISSING = 'The notebooks folder is missing or cannot be reached.';
const OS_TEXT: Record<string, [string, number]> = {
  ENOENT: ['No such file or directory', 2],
  EACCES: ['Permission denied', 13],
  EROFS: ['Read-only file system', 30],
  ENOSPC: ['No space left on device', 28],
  EISDIR: ['Is a directory', 21],
  ENOTDIR: ['Not a directory', 20],
};

function osError(err: unknown): string {
  const code = (err as NodeJS.ErrnoException).code ?? '';
  const known = OS_TEXT[code];
  return known ? `${known[0]} (os error ${known[1]})` : String((err as Error).message ?? err);
}

function isDiaryName(name: string): boolean {
  const bytes = Buffer.byteLength(name);
  return bytes >= 1 && bytes <= 220 && !/[/\\\0]/.test(name) && !name.includes('..') && name.toLowerCase().endsWith('.diary');
}

async function folder(dir: string): Promise<string> {
  try {
    if (dir !== '' && (await stat(dir)).isDirectory()) return dir;
  } catch {
    // Reported as missing below.
  }
  throw MISSING;
}

/** What the double did, for a benchmark or a test to report. */
export const folderDoubleCounts = { lists: 0, reads: 0, writes: 0, removes: 0 };

/** Runs one folder command; resolves with its answer, rejects with its error sentence. */
export async function runFolderCommand(
  name: string,
  args: Record<string, unknown> | Uint8Array,
  headers: Record<string, string | undefined> = {},
): Promise<unknown> {
  const a = args instanceof Uint8Array ? {} : (args as Record<string, string>);
  switch (name) {
    case 'list_diaries': {
      const dir = await folder(a.dir);
      folderDoubleCounts.lists++;
      let names: string[];
      try {
        names = await readdir(dir);
      } catch (err) {
        throw `Could not read the folder: ${osError(err)}`;
      }
      // Looked at side by side, so a folder of a thousand files lists as
      // quickly as the shell's own listing does; the order stays the directory's.
      const entries = await Promise.all(
        names.filter(isDiaryName).map(async (n): Promise<[string, number] | null> => {
          try {
            const st = await lstat(join(dir, n));
            return st.isFile() ? [n, Math.max(0, Math.floor(st.mtimeMs / 1000))] : null;
          } catch {
            // An entry that cannot be read is left out.
            return null;
          }
        }),
      );
      return entries.filter((e) => e !== null);
    }
    case 'read_diary': {
      if (!isDiaryName(a.name)) throw 'Invalid file name';
      const dir = await folder(a.dir);
      folderDoubleCounts.reads++;
      try {
        return await readFile(join(dir, a.name), 'utf8');
      } catch (err) {
        throw `Could not read ${a.name}: ${osError(err)}`;
      }
    }
    case 'remove_diary': {
      if (!isDiaryName(a.name)) throw 'Invalid file name';
      const dir = await folder(a.dir);
      folderDoubleCounts.removes++;
      try {
        await unlink(join(dir, a.name));
      } catch (err) {
        if ((err as NodeJS.ErrnoException).code !== 'ENOENT') throw `Could not remove ${a.name}: ${osError(err)}`;
      }
      return null;
    }
    case 'write_file_at': {
      const raw = headers['x-path'];
      if (raw === undefined) throw 'Missing file path';
      const path = decodeURIComponent(raw);
      if (!/\.(diary|pdf)$/i.test(path)) throw 'Only .diary and .pdf files can be written.';
      if (!(args instanceof Uint8Array)) throw 'Expected raw file bytes';
      const temp = join(dirname(path), `.${basename(path)}.${randomBytes(4).toString('hex')}.tmp`);
      try {
        await writeFile(temp, args, { flush: true });
        await rename(temp, path);
      } catch (err) {
        await rm(temp, { force: true });
        throw `Could not write ${path}: ${osError(err)}`;
      }
      folderDoubleCounts.writes++;
      return null;
    }
    case 'folder_bookmark_create':
      return '';
    case 'folder_bookmark_open':
      return null;
    default:
      throw `Unknown command: ${name}`;
  }
}

/**
 * Answers POST <prefix><command> as the shell's command channel does: 200
 * with the JSON answer, or 400 with the JSON error sentence. JSON arguments
 * come as the JSON body, bytes as the raw body with `x-*` headers.
 */
export async function handleFolderCommand(prefix: string, req: IncomingMessage, res: ServerResponse): Promise<boolean> {
  const url = new URL(req.url ?? '/', 'http://x');
  if (req.method !== 'POST' || !url.pathname.startsWith(prefix)) return false;
  const chunks: Buffer[] = [];
  for await (const c of req) chunks.push(c as Buffer);
  const body = Buffer.concat(chunks);
  const bytes = (req.headers['content-type'] ?? '').startsWith('application/octet-stream');
  const headers = { 'x-path': req.headers['x-path'] as string | undefined };
  let status = 200;
  let answer: unknown;
  try {
    const args = bytes ? new Uint8Array(body) : (JSON.parse(body.toString('utf8') || '{}') as Record<string, unknown>);
    answer = await runFolderCommand(decodeURIComponent(url.pathname.slice(prefix.length)), args, headers);
  } catch (err) {
    status = 400;
    answer = typeof err === 'string' ? err : String(err);
  }
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(answer ?? null));
  return true;
}
