// Small builders for backup tests: a file from a plain object, and a stored
// notebook with pictures, shapes and ink.
import { db } from '../../data/db';
import { newPlacedImage, newPlacedShape, newStickyNote, type Notebook, type Page } from '../../data/records';

/** A ".diary" blob of any value, written as JSON (or as given when a text). */
export function fileOf(value: unknown, prefix = ''): Blob {
  return new Blob([prefix + (typeof value === 'string' ? value : JSON.stringify(value))], { type: 'application/json' });
}

/** A backup document with the given notebook fields and page entries. */
export function backupOf(notebook: Record<string, unknown> = {}, pages: unknown[] = []): Record<string, unknown> {
  return { format: 'quillet-backup', version: 1, notebook: { id: 'file-notebook-1', title: 'Diary', ...notebook }, pages };
}

export const PNG_BYTES = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0xff, 0xfe]);
export const JPEG_BYTES = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]);

export function png(bytes: Uint8Array<ArrayBuffer> = PNG_BYTES): Blob {
  return new Blob([bytes], { type: 'image/png' });
}

/** Stores a notebook that uses every field a backup carries, with three pages. */
export async function storeRichNotebook(): Promise<{ notebook: Notebook; pages: Page[] }> {
  const notebook: Notebook = {
    id: 'rich-notebook-0001',
    title: 'Reise nach Åre — ½ ✓',
    owner: 'Zoë "Z" O\'Neil',
    startDate: '2024-03-01',
    theme: 'forest',
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_500_000,
    lastOpenedAt: 1_700_000_900_000,
    lastPage: 3,
    lineSpacing: 1.25,
    marginInset: -16,
    showRuledLines: false,
    coverImage: new Blob([JPEG_BYTES], { type: 'image/jpeg' }),
  };
  const base = { notebookId: notebook.id, date: '', tags: [], bookmarked: false, createdAt: 1_700_000_000_000 };
  const pages: Page[] = [
    {
      ...base,
      id: 'p-b',
      pageNumber: 2,
      title: 'Zwei',
      contentHTML:
        '<p style="text-align: center">Mitte <span style="font-family: Caveat; font-size: 20px; color: #ff0000">rot</span></p><ul><li><p>eins</p></li></ul>',
      images: [
        newPlacedImage(png(), 10, 20, 200, 100),
        { ...newPlacedImage(new Blob([JPEG_BYTES], { type: 'image/jpeg' }), -5, 0.5, 30, 40), rotation: 45 },
      ],
      shapes: [newPlacedShape('star', 1, 2, 3, 4, '#123456'), { ...newStickyNote(50, 60, '#ffc9dd'), text: 'note ✎' }],
      ink: png(new Uint8Array([1, 2, 3, 4, 5])),
      tags: ['a', 'b'],
      bookmarked: true,
      updatedAt: 1_700_000_400_000,
      showDate: false,
      showTitle: true,
      showTags: false,
    },
    {
      ...base,
      id: 'p-a',
      pageNumber: 1,
      title: 'Eins',
      date: '2024-03-02',
      contentHTML:
        '<h2>Titel</h2><p><strong>fett</strong> <em>schräg</em> <mark data-highlight="#fff176" style="background-color: #fff176">gelb</mark> <a href="https://example.org" target="_blank" rel="noopener noreferrer nofollow">link</a></p>',
      images: [],
      ink: null,
      updatedAt: 1_700_000_300_000,
    },
    {
      ...base,
      id: 'p-c',
      pageNumber: 3,
      title: '',
      contentHTML: '',
      images: [],
      ink: null,
      updatedAt: 1_700_000_200_000,
    },
  ];
  delete (pages[2] as Partial<Page>).shapes;
  await db.notebooks.add(notebook);
  await db.pages.bulkAdd(pages);
  return { notebook, pages };
}
