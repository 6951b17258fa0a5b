import 'fake-indexeddb/auto';
import './test-support/dom-window';
// Mutated backups against the restore. The start is a real file the
// product writes (a notebook with pictures, shapes, ink and styled text);
// each run changes values deep in it, drops or repeats entries, plants
// hostile page HTML, or damages the bytes. Whatever comes of it, a refusal
// stores nothing and says one of the restore's own sentences, and an
// accepted file stores one notebook of well-typed records whose text holds
// nothing active.
import fc from 'fast-check';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { db } from '../data/db';
import { isNotebookThemeId, isShapeKind, type Notebook, type Page, type PlacedImage, type PlacedShape } from '../data/records';
import { clearDatabase } from '../data/test-support/fixtures';
import { fuzzRuns, fuzzTimeout } from '../data/test-support/fuzz-runs';
import { htmlHazards } from '../data/test-support/html-hazards';
import { BACKUP_DAMAGED, BACKUP_TOO_LARGE, buildBackup, NOT_A_BACKUP, UNSUPPORTED_VERSION } from './backup-format';
import { PICTURE_DAMAGED } from './picture-data-url';
import { restoreBackup } from './restore-backup';
import { fileOf, storeRichNotebook } from './test-support/backup-fixtures';

const RESTORE_SENTENCES = [NOT_A_BACKUP, UNSUPPORTED_VERSION, BACKUP_TOO_LARGE, BACKUP_DAMAGED, PICTURE_DAMAGED];
const document = (globalThis as unknown as { window: Window }).window.document;

let base: Record<string, unknown>;
let baseText: string;

beforeAll(async () => {
  const { notebook } = await storeRichNotebook();
  baseText = await (await buildBackup(notebook.id)).text();
  base = JSON.parse(baseText) as Record<string, unknown>;
  // A page with text a hostile file would carry, for mutations to move around.
  (base.pages as Record<string, unknown>[])[0].contentHTML = '<p onclick="x()">a<script>alert(1)</script><a href="ftp://f">f</a></p>';
  await clearDatabase();
});
afterAll(clearDatabase);

// ------------------------------------------------------------ mutations

const hostileText = fc.constantFrom(
  '<img src="https://tracker.test/p.png" onerror="alert(1)">',
  '<a href="javascript:alert(1)">j</a><a href="ftp://x/">f</a><a href="HTTPS://ok.test/">h</a>',
  '<p style="position: fixed; inset: 0; background: url(https://x)">cover</p>',
  '<style>*{display:none}</style><svg onload="alert(1)"></svg><math><mi xlink:href="javascript:1">x</mi></math>',
  '<noscript><p title="</noscript><img src=x onerror=alert(1)>"></noscript>',
  '<form><input formaction="javascript:1"></form><iframe srcdoc="<script>1</script>"></iframe>',
  'data:image/png;base64,iVBORw0KGgo=',
  'data:image/png;base64,A',
  'data:image/svg+xml;base64,PHN2Zz4=',
  'data:image/png;base64,iVBO=Rw0K',
);

// A JSON value of the kinds a file can hold, odd ones weighted in.
const oddValue: fc.Arbitrary<unknown> = fc.oneof(
  fc.constantFrom(null, true, false, 0, -1, 1e308, -0, 1.5, '', 'note', 'classic', '#ffc9dd', [], {}),
  hostileText,
  fc.jsonValue({ maxDepth: 2 }),
  fc.string({ maxLength: 20 }),
  fc.double(),
);

type Mutation = { path: number[]; kind: 'set' | 'delete' | 'repeat'; value: unknown };
const mutation: fc.Arbitrary<Mutation> = fc.record({
  path: fc.array(fc.nat(), { minLength: 1, maxLength: 5 }),
  kind: fc.constantFrom('set', 'set', 'set', 'delete', 'repeat'),
  value: oddValue,
});

/** Applies one mutation at the node the path's choices lead to (each step picks a child by index). */
function mutate(root: unknown, m: Mutation): void {
  let node = root;
  for (let depth = 0; depth < m.path.length; depth++) {
    if (typeof node !== 'object' || node === null) return;
    const keys = Object.keys(node);
    if (keys.length === 0) return;
    const key = keys[m.path[depth] % keys.length];
    const holder = node as Record<string, unknown>;
    const child = holder[key];
    const last = depth === m.path.length - 1 || typeof child !== 'object' || child === null;
    if (!last) {
      node = child;
      continue;
    }
    if (m.kind === 'set') holder[key] = m.value;
    else if (m.kind === 'delete' && Array.isArray(holder)) holder.splice(Number(key), 1);
    else if (m.kind === 'delete') delete holder[key];
    else if (Array.isArray(holder)) holder.push(structuredClone(child));
    else holder[key] = [child, child];
    return;
  }
}

// Damage to the bytes themselves: a cut, a flipped byte, a byte put in.
type Damage = { at: number; kind: 'cut' | 'flip' | 'insert'; byte: number };
const damage: fc.Arbitrary<Damage> = fc.record({
  at: fc.nat(),
  kind: fc.constantFrom('cut', 'flip', 'insert'),
  byte: fc.integer({ min: 0, max: 255 }),
});

function damaged(bytes: Uint8Array, d: Damage): Uint8Array<ArrayBuffer> {
  const at = d.at % (bytes.length + 1);
  if (d.kind === 'cut') return bytes.slice(0, at);
  if (d.kind === 'flip' && at < bytes.length) {
    const out = bytes.slice();
    out[at] ^= d.byte || 1;
    return out;
  }
  const out = new Uint8Array(bytes.length + 1);
  out.set(bytes.subarray(0, at));
  out[at] = d.byte;
  out.set(bytes.subarray(at), at + 1);
  return out;
}

const backupFile = fc.oneof(
  { weight: 4, arbitrary: fc.array(mutation, { minLength: 1, maxLength: 6 }).map((ms) => ({ ms, ds: [] as Damage[] })) },
  { weight: 1, arbitrary: fc.array(damage, { minLength: 1, maxLength: 3 }).map((ds) => ({ ms: [] as Mutation[], ds })) },
);

function fileFrom({ ms, ds }: { ms: Mutation[]; ds: Damage[] }): Blob {
  if (ds.length === 0) {
    const doc = structuredClone(base);
    for (const m of ms) mutate(doc, m);
    return fileOf(doc);
  }
  let bytes: Uint8Array<ArrayBuffer> = new TextEncoder().encode(baseText);
  for (const d of ds) bytes = damaged(bytes, d);
  return new Blob([bytes]);
}

// ------------------------------------------------------------ invariants

const isFiniteNumber = (v: unknown) => typeof v === 'number' && Number.isFinite(v);
const isText = (v: unknown) => typeof v === 'string';

function notebookFaults(n: Notebook): string[] {
  const faults: string[] = [];
  for (const key of ['id', 'title', 'owner', 'startDate'] as const) if (!isText(n[key])) faults.push(`notebook ${key}`);
  if (!isNotebookThemeId(n.theme)) faults.push('notebook theme');
  for (const key of ['createdAt', 'updatedAt'] as const) if (!isFiniteNumber(n[key])) faults.push(`notebook ${key}`);
  for (const key of ['lineSpacing', 'marginInset'] as const) if (key in n && !isFiniteNumber(n[key])) faults.push(`notebook ${key}`);
  if ('showRuledLines' in n && typeof n.showRuledLines !== 'boolean') faults.push('notebook showRuledLines');
  if ('coverImage' in n && !(n.coverImage instanceof Blob)) faults.push('notebook coverImage');
  for (const key of ['lastOpenedAt', 'prevOpenedAt', 'deletedAt', 'lastPage']) if (key in n) faults.push(`notebook ${key} from the file`);
  return faults;
}

function boxFaults(what: string, box: PlacedImage | PlacedShape): string[] {
  const faults: string[] = [];
  if (!isText(box.id)) faults.push(`${what} id`);
  for (const key of ['x', 'y', 'width', 'height', 'rotation'] as const) if (!isFiniteNumber(box[key])) faults.push(`${what} ${key}`);
  if (!(box.width > 0 && box.height > 0)) faults.push(`${what} size`);
  return faults;
}

function pageFaults(p: Page, notebookId: string, index: number): string[] {
  const faults: string[] = [];
  if (p.notebookId !== notebookId || p.pageNumber !== index + 1) faults.push('page placement');
  for (const key of ['id', 'title', 'date', 'contentHTML'] as const) if (!isText(p[key])) faults.push(`page ${key}`);
  for (const key of ['createdAt', 'updatedAt'] as const) if (!isFiniteNumber(p[key])) faults.push(`page ${key}`);
  if (typeof p.bookmarked !== 'boolean') faults.push('page bookmarked');
  for (const key of ['showDate', 'showTitle', 'showTags'] as const) if (key in p && typeof p[key] !== 'boolean') faults.push(`page ${key}`);
  if (!Array.isArray(p.tags) || !p.tags.every(isText)) faults.push('page tags');
  if (p.ink !== null && !(p.ink instanceof Blob)) faults.push('page ink');
  for (const img of p.images) {
    faults.push(...boxFaults('picture', img));
    if (!(img.blob instanceof Blob) || !/^image\/(?:png|jpeg|webp)$/.test(img.blob.type)) faults.push('picture blob');
  }
  for (const s of p.shapes ?? []) {
    faults.push(...boxFaults('shape', s));
    if (!isShapeKind(s.kind) || !isText(s.color) || typeof s.wrap !== 'boolean') faults.push('shape fields');
    if (s.kind === 'note' ? !isText(s.text) || !isText(s.fill) : 'text' in s || 'fill' in s) faults.push('shape note fields');
  }
  faults.push(...htmlHazards(p.contentHTML, document).map((h) => `page text: ${h}`));
  return faults;
}

describe('restore over mutated backups', () => {
  it('the unchanged file restores, so the runs start from a good one', async () => {
    const nb = await restoreBackup(fileOf(base));
    expect(nb).not.toBeNull();
    await clearDatabase();
  });

  it(
    'refuses with its own sentences and nothing stored, or stores only well-typed, inert records',
    { timeout: fuzzTimeout(150, 40) },
    async () => {
      await fc.assert(
        fc.asyncProperty(backupFile, async (spec) => {
          await clearDatabase();
          let restored: Notebook | null;
          try {
            restored = await restoreBackup(fileFrom(spec));
          } catch (e) {
            expect(RESTORE_SENTENCES).toContain((e as Error).message);
            expect(await db.notebooks.count()).toBe(0);
            expect(await db.pages.count()).toBe(0);
            return;
          }
          const notebooks = await db.notebooks.toArray();
          expect(notebooks).toHaveLength(1);
          expect(notebooks[0]).toEqual(restored);
          const pages = (await db.pages.toArray()).sort((a, b) => a.pageNumber - b.pageNumber);
          const faults = [...notebookFaults(notebooks[0]), ...pages.flatMap((p, i) => pageFaults(p, notebooks[0].id, i))];
          expect(faults).toEqual([]);
        }),
        fuzzRuns(150),
      );
    },
  );
});
