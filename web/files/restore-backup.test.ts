import 'fake-indexeddb/auto';
import './test-support/dom-window';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { db } from '../data/db';
import type { Notebook, Page } from '../data/records';
import { clearDatabase, notebook as notebookRecord } from '../data/test-support/fixtures';
import { BACKUP_DAMAGED, BACKUP_TOO_LARGE, buildBackup, NOT_A_BACKUP, UNSUPPORTED_VERSION } from './backup-format';
import { backupFingerprint, localFingerprint } from './fingerprint';
import { PICTURE_DAMAGED } from './picture-data-url';
import type { ClashInfo } from './clash';
import { restoreBackup, type RestoreOptions } from './restore-backup';
import { backupOf, fileOf, storeRichNotebook } from './test-support/backup-fixtures';

afterEach(clearDatabase);

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const PNG_URL = 'data:image/png;base64,iVBORw0KGgo=';

async function snapshot(): Promise<{ notebooks: Notebook[]; pages: Page[] }> {
  return { notebooks: await db.notebooks.toArray(), pages: await db.pages.toArray() };
}

async function pagesOf(id: string): Promise<Page[]> {
  return (await db.pages.where('notebookId').equals(id).toArray()).sort((a, b) => a.pageNumber - b.pageNumber);
}

async function restoreOne(notebook: Record<string, unknown>, pages: unknown[] = [], options?: RestoreOptions) {
  const nb = await restoreBackup(fileOf(backupOf(notebook, pages)), options);
  return { nb: nb!, pages: nb ? await pagesOf(nb.id) : [] };
}

describe('restoreBackup refuses files as a whole', () => {
  const pagesOfLength = (n: number) => Array.from({ length: n }, () => ({}));
  it.each([
    ['text that is not JSON', '{"format":', NOT_A_BACKUP],
    ['a JSON array', [], NOT_A_BACKUP],
    ['another format, even at version 1', { ...backupOf(), format: 'other-backup' }, NOT_A_BACKUP],
    ['a notebook that is null', { ...backupOf(), notebook: null }, NOT_A_BACKUP],
    ['a notebook that is an array', { ...backupOf(), notebook: [] }, NOT_A_BACKUP],
    ['pages that are not an array', { ...backupOf(), pages: { 0: {} } }, NOT_A_BACKUP],
    ['version 2', { ...backupOf(), version: 2 }, UNSUPPORTED_VERSION],
    ['version written as the text "1"', { ...backupOf(), version: '1' }, UNSUPPORTED_VERSION],
    ['no version', { format: 'quillet-backup', notebook: {}, pages: [] }, UNSUPPORTED_VERSION],
    ['20,001 pages', backupOf({}, pagesOfLength(20_001)), BACKUP_TOO_LARGE],
  ])('%s', async (_name, value, message) => {
    await db.notebooks.add(notebookRecord({ title: 'Diary' }));
    const before = await snapshot();
    const clash = vi.fn(async () => 'add' as const);
    await expect(restoreBackup(fileOf(value), { clash })).rejects.toThrow(message);
    expect(clash).not.toHaveBeenCalled();
    expect(await snapshot()).toEqual(before);
  });

  // Twenty thousand pages take about two seconds alone, more beside the other test files.
  it('restores exactly 20,000 pages', { timeout: 30_000 }, async () => {
    const { nb } = await restoreOne({}, pagesOfLength(20_000));
    expect(await db.pages.where('notebookId').equals(nb.id).count()).toBe(20_000);
  });

  it('restores a file that starts with a byte-order mark, and skips only that one', async () => {
    const nb = await restoreBackup(fileOf(backupOf({ title: 'Marked' }), '\ufeff'));
    expect(nb?.title).toBe('Marked');
    // A second mark is text before the JSON, so the file is not a backup.
    await expect(restoreBackup(fileOf(backupOf({ title: 'Twice' }), '\ufeff\ufeff'))).rejects.toThrow(NOT_A_BACKUP);
  });

  it('restores an empty pages array as a notebook without pages', async () => {
    const { nb, pages } = await restoreOne({ title: 'Empty' });
    expect(await db.notebooks.get(nb.id)).toEqual(nb);
    expect(pages).toEqual([]);
  });
});

describe('restoreBackup reads each value on its own', () => {
  it('defaults, cuts and drops the values of a malformed file', async () => {
    const t0 = Date.now();
    const file = backupOf(
      {
        id: 42,
        title: '  Trip\u0007\u0007journal\n  ',
        owner: 'o'.repeat(250),
        startDate: '2024-05-06T10:00:00Z',
        theme: 'Classic',
        createdAt: 'yesterday',
        updatedAt: 5,
        lineSpacing: 3,
        marginInset: '24',
        showRuledLines: 'no',
        coverImage: 'data:image/gif;base64,R0lGOD==',
        lastOpenedAt: 9,
        deletedAt: 10,
      },
      [
        {
          pageNumber: 7,
          title: 't'.repeat(600),
          date: 20240506,
          contentHTML: 17,
          tags: [1, 'a', null, 'x'.repeat(150), ' a '],
          bookmarked: 'true',
          createdAt: null,
          updatedAt: 123,
          ink: 'data:image/PNG;base64,AAAA',
          images: [
            { blob: PNG_URL },
            { blob: 'data:image/gif;base64,R0lGOD==' },
            { blob: 'data:image/png;charset=x;base64,AAAA', x: 1 },
            'picture',
            { blob: PNG_URL, x: 5, y: -6, width: -5, height: 0.25, rotation: 725, id: 'file-id' },
          ],
          shapes: [
            { kind: 'note', width: 50, height: 1000, text: 'n'.repeat(3100), fill: 'pink', color: '', wrap: 'yes', color2: 1 },
            { kind: 'note', width: 120.4, fill: '#ABCDEF', text: 9, color: 'c'.repeat(30) },
            { kind: 'star', width: -5, text: 'kept?', fill: '#000000', wrap: true, rotation: 'x' },
            { kind: 'blob' },
            { kind: 'line' },
          ],
          showDate: 1,
          showTitle: false,
        },
        'a text entry',
        [1, 2],
        { images: 'none', shapes: {}, tags: 'a,b', showTags: true },
      ],
    );
    const nb = (await restoreBackup(fileOf(file)))!;
    const t1 = Date.now();

    expect(nb.id).toMatch(UUID);
    expect(nb).toEqual({
      id: nb.id,
      title: 'Trip journal',
      owner: 'o'.repeat(200),
      startDate: '2024-05-06',
      theme: 'classic',
      createdAt: nb.updatedAt,
      updatedAt: nb.updatedAt,
      lineSpacing: 3,
    });
    expect(nb.updatedAt).toBeGreaterThanOrEqual(t0);
    expect(nb.updatedAt).toBeLessThanOrEqual(t1);
    expect(await db.notebooks.get(nb.id)).toEqual(nb);

    const pages = await pagesOf(nb.id);
    expect(pages.map((p) => p.pageNumber)).toEqual([1, 2, 3, 4]);
    const [first, second, third, fourth] = pages;
    const now = nb.updatedAt;
    expect(first).toEqual({
      id: expect.stringMatching(UUID),
      notebookId: nb.id,
      pageNumber: 1,
      title: 't'.repeat(500),
      date: '',
      contentHTML: '',
      images: [
        { id: expect.stringMatching(UUID), blob: expect.any(Blob), x: 0, y: 0, width: 100, height: 100, rotation: 0 },
        { id: expect.stringMatching(UUID), blob: expect.any(Blob), x: 5, y: -6, width: 1, height: 1, rotation: 725 },
      ],
      shapes: [
        {
          id: expect.stringMatching(UUID),
          kind: 'note',
          x: 0,
          y: 0,
          width: 90,
          height: 300,
          color: '#2a2a2a',
          rotation: 0,
          wrap: false,
          text: 'n'.repeat(3000),
          fill: '#fff3a3',
        },
        {
          id: expect.stringMatching(UUID),
          kind: 'note',
          x: 0,
          y: 0,
          width: 120,
          height: 150,
          color: 'c'.repeat(20),
          rotation: 0,
          wrap: false,
          text: '',
          fill: '#ABCDEF',
        },
        { id: expect.stringMatching(UUID), kind: 'star', x: 0, y: 0, width: 1, height: 60, color: '#2a2a2a', rotation: 0, wrap: true },
        { id: expect.stringMatching(UUID), kind: 'line', x: 0, y: 0, width: 60, height: 60, color: '#2a2a2a', rotation: 0, wrap: false },
      ],
      ink: null,
      tags: ['a', 'x'.repeat(100), ' a '],
      bookmarked: false,
      showTitle: false,
      createdAt: now,
      updatedAt: 123,
    });
    expect(first.images[0].id).not.toBe(first.images[1].id);
    expect(first.images[1].blob.type).toBe('image/png');
    expect(new Uint8Array(await first.images[1].blob.arrayBuffer())).toEqual(
      new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    );
    const blank = {
      notebookId: nb.id,
      title: '',
      date: '',
      contentHTML: '',
      images: [],
      shapes: [],
      ink: null,
      tags: [],
      bookmarked: false,
      createdAt: now,
      updatedAt: now,
    };
    expect(second).toEqual({ ...blank, id: expect.any(String), pageNumber: 2 });
    expect(third).toEqual({ ...blank, id: expect.any(String), pageNumber: 3 });
    expect(fourth).toEqual({ ...blank, id: expect.any(String), pageNumber: 4, showTags: true });
  });

  it.each([
    ['a page', [null]],
    ['a picture', [{ images: [{ blob: PNG_URL }, null] }]],
    ['a shape', [{ shapes: [null] }]],
  ])('refuses a null entry for %s and stores nothing', async (_name, pages) => {
    const before = await snapshot();
    await expect(restoreBackup(fileOf(backupOf({}, pages)))).rejects.toThrow(BACKUP_DAMAGED);
    expect(await snapshot()).toEqual(before);
  });

  it.each(['data:image/png;base64,A', 'data:image/png;base64,ab=c', 'data:image/jpeg;base64,====='])(
    'leaves the tables unchanged when the picture %s passes the test but does not decode',
    async (url) => {
      await storeRichNotebook();
      const before = await snapshot();
      const pages = [{ title: 'fine', images: [{ blob: PNG_URL }] }, { images: [{ blob: url }] }];
      await expect(restoreBackup(fileOf(backupOf({ title: 'Broken' }, pages)))).rejects.toThrow(PICTURE_DAMAGED);
      expect(await snapshot()).toEqual(before);
    },
  );

  it('stores page text through the one sanitiser profile', async () => {
    const editorHtml =
      '<p style="text-align: center">a <span style="font-family: Caveat; color: #ff0000">b</span> <a href="https://example.org" target="_blank" rel="noopener noreferrer nofollow">c</a></p>' +
      '<figure data-pageimage="1" class="pn-figure" style="height:64px"><img src="data:image/png;base64,AAAA" draggable="false"></figure>';
    const crafted =
      '<style>body{display:none}</style><p onclick="x()">hi<script>alert(1)</script></p>' +
      '<form action="https://evil.example"><input name="q"><button>Go</button></form>' +
      '<img src="https://evil.example/track.png"><a href="javascript:alert(1)">j</a>';
    const { pages } = await restoreOne({}, [{ contentHTML: editorHtml }, { contentHTML: crafted }]);
    expect(pages[0].contentHTML).toBe(editorHtml);
    const html = pages[1].contentHTML;
    expect(html).toContain('<p>hi</p>');
    for (const bad of ['<style', 'onclick', '<script', '<form', '<input', '<button', 'evil.example', 'javascript:']) {
      expect(html).not.toContain(bad);
    }
  });

  it.each([
    ['lineSpacing', 0.85, 0.85],
    ['lineSpacing', 3, 3],
    ['lineSpacing', 21, 21],
    ['lineSpacing', 0, undefined],
    ['lineSpacing', -1, undefined],
    ['lineSpacing', 1e-9, undefined],
    ['lineSpacing', 22, undefined],
    ['marginInset', -16, -16],
    ['marginInset', 24, 24],
    ['marginInset', 225, 225],
    ['marginInset', 226, undefined],
    ['marginInset', 5000, undefined],
  ])('a %s of %s restores as %s', async (key, value, expected) => {
    const { nb } = await restoreOne({ [key]: value });
    expect(nb[key as 'lineSpacing' | 'marginInset']).toBe(expected);
    expect(key in nb).toBe(expected !== undefined);
  });

  it('drops a line spacing or inset that JSON writes as an endless number', async () => {
    const text = JSON.stringify(backupOf({ title: 'Endless', lineSpacing: 1, marginInset: 1 }))
      .replace('"lineSpacing":1', '"lineSpacing":1e400')
      .replace('"marginInset":1', '"marginInset":-1e400');
    const nb = (await restoreBackup(fileOf(text)))!;
    expect(nb).not.toHaveProperty('lineSpacing');
    expect(nb).not.toHaveProperty('marginInset');
  });

  it('numbers pages by their place in the file, whatever pageNumber says', async () => {
    const { pages } = await restoreOne({}, [{ pageNumber: 3, title: 'c' }, { pageNumber: 1, title: 'a' }, { title: 'b' }]);
    expect(pages.map((p) => [p.pageNumber, p.title])).toEqual([
      [1, 'c'],
      [2, 'a'],
      [3, 'b'],
    ]);
  });
});

describe('build, restore, build', () => {
  it('gives the same file apart from ids and stamps, and the same fingerprint', async () => {
    const { notebook } = await storeRichNotebook();
    const first = JSON.parse(await (await buildBackup(notebook.id)).text());
    const restored = (await restoreBackup(await buildBackup(notebook.id)))!;
    expect(restored.title).toBe(`${notebook.title} (1)`);
    const second = JSON.parse(await (await buildBackup(restored.id)).text());

    const { id: id1, title: title1, updatedAt: u1, ...rest1 } = first.notebook;
    const { id: id2, title: title2, updatedAt: u2, ...rest2 } = second.notebook;
    expect(id2).not.toBe(id1);
    expect(title2).toBe(`${title1} (1)`);
    expect(u2).toBeGreaterThanOrEqual(u1);
    expect(rest2).toEqual(rest1);
    expect(second.pages).toEqual(first.pages);
    expect(await localFingerprint(restored.id)).toBe(await backupFingerprint(first));
    expect(await localFingerprint(notebook.id)).toBe(await backupFingerprint(first));
  });

  it('keeps a file page with shapes of unknown kinds from matching its restored notebook', async () => {
    const file = backupOf({}, [
      { shapes: [{ kind: 'star' }, { kind: 'cloud' }], images: [{ blob: PNG_URL }, { blob: 'data:image/gif;base64,AAAA' }] },
    ]);
    const nb = (await restoreBackup(fileOf(file)))!;
    const [page] = await pagesOf(nb.id);
    expect(page.images).toHaveLength(1);
    expect(page.shapes).toHaveLength(1);
    expect(await localFingerprint(nb.id)).not.toBe(await backupFingerprint(file as { pages: unknown[] }));
  });
});

describe('restoreBackup titles and ids', () => {
  it.each([
    ['a 250-character title is cut to 100 and counts as renamed', 'x'.repeat(250), [], 'x'.repeat(100), true],
    ['blanks around a free title are trimmed, not renamed', '  Diary  ', [], 'Diary', false],
    ['collapsed white space counts as renamed', 'My  diary', [], 'My diary', true],
    ['a taken title in other capitals gets (1)', 'Diary', ['diary'], 'Diary (1)', true],
    ['(1) taken too gives (2)', 'Diary', ['DIARY', 'diary (1)'], 'Diary (2)', true],
    ['a missing title becomes the default', undefined, [], 'Restored notebook', false],
    ['a blank title becomes the default, numbered when taken', '   ', ['Restored notebook'], 'Restored notebook (1)', true],
  ])('%s', async (_name, title, existing, expected, renamed) => {
    for (const t of existing) await db.notebooks.add(notebookRecord({ title: t }));
    const info: { renamed?: boolean } = {};
    const { nb } = await restoreOne(title === undefined ? { title: undefined } : { title }, [], { info });
    expect(nb.title).toBe(expected);
    expect(info.renamed === true).toBe(renamed);
  });

  it('counts a notebook in the Trash as taking its title', async () => {
    await db.notebooks.add(notebookRecord({ title: 'Diary', deletedAt: 5 }));
    const { nb } = await restoreOne({ title: 'Diary' });
    expect(nb.title).toBe('Diary (1)');
  });

  it.each([
    ['a well-formed free id is taken over', 'file-notebook-1', true, 'file-notebook-1'],
    ['64 characters are allowed', 'A'.repeat(64), true, 'A'.repeat(64)],
    ['65 characters are not', 'A'.repeat(65), true, null],
    ['7 characters are not', 'abc-123', true, null],
    ['an underscore is not', 'abc_12345', true, null],
    ['a number is not', 12345678, true, null],
    ['without preserveId the id is new', 'file-notebook-1', false, null],
  ])('%s', async (_name, id, preserveId, expected) => {
    const { nb } = await restoreOne({ id }, [], { preserveId });
    if (expected) expect(nb.id).toBe(expected);
    else expect(nb.id).toMatch(UUID);
  });

  it('gives a new id when a notebook in the Trash has the file id, and on a second restore', async () => {
    await db.notebooks.add(notebookRecord({ id: 'trashed-id-1', title: 'Old', deletedAt: 5 }));
    const { nb: a } = await restoreOne({ id: 'trashed-id-1' }, [], { preserveId: true });
    expect(a.id).toMatch(UUID);
    const { nb: b } = await restoreOne({ id: 'free-id-123', title: 'Twice' }, [], { preserveId: true });
    const { nb: c } = await restoreOne({ id: 'free-id-123', title: 'Twice' }, [], { preserveId: true });
    expect(b.id).toBe('free-id-123');
    expect(c.id).toMatch(UUID);
    expect([b.title, c.title]).toEqual(['Twice', 'Twice (1)']);
  });

  it('fails with the key error and stores nothing when the kept id was taken during the restore', async () => {
    const get = vi.spyOn(db.notebooks, 'get').mockResolvedValueOnce(undefined);
    await db.notebooks.add(notebookRecord({ id: 'raced-id-01', title: 'Other' }));
    const before = await snapshot();
    await expect(restoreOne({ id: 'raced-id-01' }, [{ title: 'p' }], { preserveId: true })).rejects.toThrow();
    get.mockRestore();
    expect(await snapshot()).toEqual(before);
  });
});

describe('restoreBackup asks about a taken title', () => {
  it('answers skip with nothing stored and the identical notebook named', async () => {
    const { notebook } = await storeRichNotebook();
    const file = await buildBackup(notebook.id);
    const before = await snapshot();
    const clash = vi.fn(async () => 'skip' as const);
    const skipped: RestoreOptions['skipped'] = {};
    expect(await restoreBackup(file, { clash, skipped })).toBeNull();
    expect(clash).toHaveBeenCalledWith({
      title: notebook.title,
      numbered: `${notebook.title} (1)`,
      identical: true,
      existingId: notebook.id,
    });
    expect(skipped).toEqual({ existingId: notebook.id, identical: true });
    expect(await snapshot()).toEqual(before);
  });

  it('tells different pages apart and adds under the numbered title on "add"', async () => {
    await db.notebooks.add(notebookRecord({ id: 'aaa-first', title: 'diary' }));
    await db.notebooks.add(notebookRecord({ id: 'bbb-second', title: 'Diary (1)' }));
    const clash = vi.fn(async () => 'add' as const);
    const { nb } = await restoreOne({ title: 'Diary' }, [{ title: 'p' }], { clash });
    expect(clash).toHaveBeenCalledWith({ title: 'Diary', numbered: 'Diary (2)', identical: false });
    expect(nb.title).toBe('Diary (2)');

    const skipped: RestoreOptions['skipped'] = { existingId: 'stale' };
    await restoreOne({ title: 'Diary' }, [{ title: 'p2' }], { clash: async () => 'skip', skipped });
    expect(skipped).toEqual({ identical: false });
  });

  it('names the first identical notebook in id order', async () => {
    await db.notebooks.add(notebookRecord({ id: 'ccc-3', title: 'Twin' }));
    await db.notebooks.add(notebookRecord({ id: 'bbb-2', title: 'twin', deletedAt: 1 }));
    await db.notebooks.add(notebookRecord({ id: 'aaa-1', title: 'TWIN' }));
    await db.pages.add({
      id: 'pg-x',
      notebookId: 'aaa-1',
      pageNumber: 1,
      title: 'other',
      date: '',
      contentHTML: '',
      images: [],
      ink: null,
      tags: [],
      bookmarked: false,
      createdAt: 1,
      updatedAt: 1,
    });
    const clash = vi.fn(async (_info: ClashInfo) => 'skip' as const);
    await restoreOne({ title: 'Twin' }, [], { clash });
    expect(clash.mock.calls[0][0]).toMatchObject({ identical: true, existingId: 'bbb-2' });
  });

  it('never asks without a clash option, for a blank title, or when the title is free', async () => {
    await db.notebooks.add(notebookRecord({ title: 'Restored notebook' }));
    const clash = vi.fn(async () => 'skip' as const);
    expect((await restoreOne({ title: '  ' }, [], { clash })).nb.title).toBe('Restored notebook (1)');
    expect((await restoreOne({ title: 'Fresh' }, [], { clash })).nb.title).toBe('Fresh');
    expect((await restoreOne({ title: 'Fresh' })).nb.title).toBe('Fresh (1)');
    expect(clash).not.toHaveBeenCalled();
  });
});
