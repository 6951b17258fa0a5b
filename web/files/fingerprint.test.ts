import 'fake-indexeddb/auto';
import './test-support/dom-window';
import { createHash } from 'node:crypto';
import { afterEach, describe, expect, it } from 'vitest';
import { db } from '../data/db';
import { clearDatabase, seedNotebook } from '../data/test-support/fixtures';
import { backupFingerprint, fingerprintPages, inspectBackupBlob, localFingerprint, sha256Hex } from './fingerprint';
import { isPictureDataUrl } from './picture-data-url';
import { backupOf, fileOf } from './test-support/backup-fixtures';

afterEach(clearDatabase);

const sha = (text: string) => createHash('sha256').update(Buffer.from(text, 'utf-8')).digest('hex');

describe('sha256Hex', () => {
  it.each(['', 'abc', 'Zoë ✓ 😀'])('hashes the UTF-8 bytes of %j', async (text) => {
    expect(await sha256Hex(text)).toBe(sha(text));
  });
});

describe('fingerprints', () => {
  it('hash the compact JSON of [title, html, pictures, shapes] per page', async () => {
    expect(await fingerprintPages([{ title: 'abc', contentHTML: '', images: 0, shapes: 2 }])).toBe(sha('[["abc","",0,2]]'));
    expect(await fingerprintPages([])).toBe(sha('[]'));
  });

  it('of a stored notebook follow page numbers and read missing fields as empty', async () => {
    const { nb } = await seedNotebook({}, 0);
    const { nb: other } = await seedNotebook({}, 0);
    await db.pages.bulkAdd([
      {
        id: 'z-2',
        notebookId: nb.id,
        pageNumber: 2,
        title: 'two',
        date: '',
        contentHTML: '<p>x</p>',
        images: [],
        shapes: [],
        ink: null,
        tags: [],
        bookmarked: false,
        createdAt: 1,
        updatedAt: 1,
      },
      {
        id: 'a-1',
        notebookId: nb.id,
        pageNumber: 1,
        title: 'one',
        date: '',
        contentHTML: '',
        images: [],
        ink: null,
        tags: [],
        bookmarked: false,
        createdAt: 1,
        updatedAt: 1,
      },
      {
        id: 'm-1',
        notebookId: other.id,
        pageNumber: 1,
        title: 'elsewhere',
        date: '',
        contentHTML: '',
        images: [],
        ink: null,
        tags: [],
        bookmarked: false,
        createdAt: 1,
        updatedAt: 1,
      },
    ]);
    expect(await localFingerprint(nb.id)).toBe(sha('[["one","",0,0],["two","<p>x</p>",0,0]]'));
    expect(await localFingerprint('no-such-notebook')).toBe(sha('[]'));
  });

  it('of a file count kept pictures and every shape, and sanitise the text', async () => {
    const file = backupOf({}, [
      {
        title: 7,
        contentHTML: '<p>a</p><style>p{}</style>',
        images: [
          { blob: 'data:image/png;base64,AAAA' },
          { blob: 'data:image/gif;base64,AAAA' },
          { blob: 'data:image/PNG;base64,AAAA' },
          'x',
        ],
        shapes: [{ kind: 'star' }, { kind: 'unknown' }, 5],
      },
      { title: 'b', images: {}, shapes: 'none' },
    ]) as { pages: unknown[] };
    expect(await backupFingerprint(file)).toBe(sha('[["","<p>a</p>",1,3],["b","",0,0]]'));
  });
});

describe('inspectBackupBlob', () => {
  it('gives the title a restore starts from and the fingerprint, ignoring version and size', async () => {
    const value = { ...backupOf({ title: `  ${'t'.repeat(250)}` }, [{ title: 'p' }]), version: 99 };
    expect(await inspectBackupBlob(fileOf(value, '\ufeff'))).toEqual({ title: 't'.repeat(100), fingerprint: sha('[["p","",0,0]]') });
    expect((await inspectBackupBlob(fileOf(backupOf({ title: ' \t ' }))))?.title).toBe('Restored notebook');
  });

  it.each([
    ['not JSON', 'nope'],
    ['another format', { ...backupOf(), format: 'x' }],
    ['no notebook object', { ...backupOf(), notebook: 'Diary' }],
    ['pages not an array', { ...backupOf(), pages: null }],
    ['a null page entry', backupOf({}, [null])],
  ])('answers null for %s', async (_name, value) => {
    expect(await inspectBackupBlob(fileOf(value))).toBeNull();
  });
});

describe('isPictureDataUrl', () => {
  it.each([
    ['data:image/png;base64,iVBORw0KGgo=', true],
    ['data:image/jpeg;base64,/9j/4A==', true],
    ['data:image/webp;base64,UklGRg', true],
    ['data:image/gif;base64,R0lGOD', false],
    ['data:image/PNG;base64,iVBO', false],
    ['DATA:image/png;base64,iVBO', false],
    ['data:image/png;base64,', false],
    ['data:image/png;charset=utf-8;base64,iVBO', false],
    ['data:image/png;base64,iVBO Rw0K', false],
    ['data:image/png;base64,iVBO\n', false],
    ['data:image/png,iVBO', false],
    ['data:image/png;base64,iV-_', false],
    [42, false],
  ])('%j is %s', (value, expected) => {
    expect(isPictureDataUrl(value)).toBe(expected);
  });
});
