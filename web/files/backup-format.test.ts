import 'fake-indexeddb/auto';
import './test-support/dom-window';
import { execFileSync } from 'node:child_process';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/db';
import { clearDatabase } from '../data/test-support/fixtures';
import { buildBackup, NOTEBOOK_NOT_FOUND } from './backup-format';
import { isPictureDataUrl } from './picture-data-url';
import { JPEG_BYTES, PNG_BYTES, storeRichNotebook } from './test-support/backup-fixtures';

afterEach(clearDatabase);

const NOTEBOOK_KEYS = [
  'id',
  'title',
  'owner',
  'startDate',
  'theme',
  'createdAt',
  'updatedAt',
  'lineSpacing',
  'marginInset',
  'showRuledLines',
  'coverImage',
];
const PAGE_KEYS = [
  'pageNumber',
  'title',
  'date',
  'contentHTML',
  'tags',
  'bookmarked',
  'createdAt',
  'updatedAt',
  'ink',
  'images',
  'shapes',
  'showDate',
  'showTitle',
  'showTags',
];

function dataUrlsIn(value: unknown, out: string[] = []): string[] {
  if (typeof value === 'string' && value.startsWith('data:')) out.push(value);
  else if (value && typeof value === 'object') for (const v of Object.values(value)) dataUrlsIn(v, out);
  return out;
}

describe('buildBackup', () => {
  it('writes compact JSON with keys in the format order, absent keys left out and ink null', async () => {
    await storeRichNotebook();
    const blob = await buildBackup('rich-notebook-0001');
    expect(blob.type).toBe('application/json');
    const text = await blob.text();
    expect(text).not.toMatch(/\n/);
    const doc = JSON.parse(text);
    expect(Object.keys(doc)).toEqual(['format', 'version', 'notebook', 'pages']);
    expect(doc.format).toBe('quillet-backup');
    expect(doc.version).toBe(1);
    expect(Object.keys(doc.notebook)).toEqual(NOTEBOOK_KEYS);
    expect(doc.notebook).not.toHaveProperty('lastOpenedAt');
    expect(doc.notebook).not.toHaveProperty('lastPage');
    expect(doc.pages.map((p: { pageNumber: number }) => p.pageNumber)).toEqual([1, 2, 3]);
    expect(Object.keys(doc.pages[1])).toEqual(PAGE_KEYS);
    // Page 1 has no show flags stored, so none are written; page 3 has no shapes list.
    expect(Object.keys(doc.pages[0])).toEqual(PAGE_KEYS.slice(0, 11));
    expect(doc.pages[0].ink).toBeNull();
    expect(doc.pages[2].shapes).toEqual([]);
    expect(Object.keys(doc.pages[1].images[0])).toEqual(['x', 'y', 'width', 'height', 'rotation', 'blob']);
    const [star, note] = doc.pages[1].shapes;
    expect(Object.keys(star)).toEqual(['kind', 'x', 'y', 'width', 'height', 'color', 'rotation', 'wrap']);
    expect(Object.keys(note)).toEqual(['kind', 'x', 'y', 'width', 'height', 'color', 'rotation', 'wrap', 'text', 'fill']);
    expect(text).toBe(JSON.stringify(doc));
  });

  it('writes pictures as data URLs of their own type and bytes, each passing the picture test', async () => {
    await storeRichNotebook();
    const doc = JSON.parse(await (await buildBackup('rich-notebook-0001')).text());
    const urls = dataUrlsIn(doc);
    expect(urls).toHaveLength(4); // cover, two pictures, ink
    expect(urls.every(isPictureDataUrl)).toBe(true);
    expect(doc.notebook.coverImage).toBe(`data:image/jpeg;base64,${Buffer.from(JPEG_BYTES).toString('base64')}`);
    expect(doc.pages[1].images[0].blob).toBe(`data:image/png;base64,${Buffer.from(PNG_BYTES).toString('base64')}`);
    expect(doc.pages[1].ink).toBe('data:image/png;base64,AQIDBAU=');
  });

  it('encodes a picture larger than one encoding slice without loss', async () => {
    const bytes = new Uint8Array(100_003).map((_, i) => (i * 7919) & 0xff);
    await db.notebooks.add({
      id: 'big-cover-1',
      title: 'Big',
      owner: '',
      startDate: '',
      theme: 'classic',
      createdAt: 1,
      updatedAt: 1,
      coverImage: new Blob([bytes], { type: 'image/png' }),
    });
    const doc = JSON.parse(await (await buildBackup('big-cover-1')).text());
    expect(doc.notebook.coverImage).toBe(`data:image/png;base64,${Buffer.from(bytes).toString('base64')}`);
  });

  it('reads as Python json with the same key order and compact separators', async () => {
    await storeRichNotebook();
    const text = await (await buildBackup('rich-notebook-0001')).text();
    const script = [
      'import json, sys',
      'raw = sys.stdin.buffer.read()',
      'doc = json.loads(raw.decode("utf-8"))',
      'again = json.dumps(doc, separators=(",", ":"), ensure_ascii=False).encode("utf-8")',
      'print("same" if again == raw else "differs")',
      'print(",".join(doc.keys()))',
      'print(",".join(doc["notebook"].keys()))',
    ].join('\n');
    const out = execFileSync('python3', ['-c', script], { input: Buffer.from(text, 'utf-8') })
      .toString()
      .trim()
      .split('\n');
    expect(out).toEqual(['same', 'format,version,notebook,pages', NOTEBOOK_KEYS.join(',')]);
  }, 30_000);

  it('finds a notebook in the Trash and fails for an unknown id', async () => {
    await db.notebooks.add({
      id: 'trashed-01',
      title: 'Old',
      owner: '',
      startDate: '',
      theme: 'classic',
      createdAt: 1,
      updatedAt: 2,
      deletedAt: 3,
    });
    const doc = JSON.parse(await (await buildBackup('trashed-01')).text());
    expect(doc.notebook).toEqual({
      id: 'trashed-01',
      title: 'Old',
      owner: '',
      startDate: '',
      theme: 'classic',
      createdAt: 1,
      updatedAt: 2,
    });
    expect(doc.pages).toEqual([]);
    await expect(buildBackup('no-such-id')).rejects.toThrow(NOTEBOOK_NOT_FOUND);
  });

  it('makes no file when a stored picture cannot be read', async () => {
    const unreadable = { type: 'image/png', arrayBuffer: () => Promise.reject(new Error('NotReadableError')) } as unknown as Blob;
    const spy = vi.spyOn(db.notebooks, 'get').mockResolvedValue({
      id: 'broken-01',
      title: 'B',
      owner: '',
      startDate: '',
      theme: 'classic',
      createdAt: 1,
      updatedAt: 1,
      coverImage: unreadable,
    });
    try {
      await expect(buildBackup('broken-01')).rejects.toThrow('NotReadableError');
    } finally {
      spy.mockRestore();
    }
  });
});
