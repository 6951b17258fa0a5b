// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import { db } from './db';
import { searchPages } from './store';
import { clearDatabase, page, seedNotebook } from './test-support/fixtures';

beforeEach(clearDatabase);

describe('searchPages', () => {
  it('finds matches in title, text and tags in page order, with snippets', async () => {
    const { nb } = await seedNotebook();
    const filler = 'lorem ipsum dolor sit amet '.repeat(4);
    await db.pages.bulkAdd([
      page(nb.id, 3, { tags: ['garden'], contentHTML: '<p>Nothing</p>' }),
      page(nb.id, 1, { title: 'Garden plans', contentHTML: '<p>few words</p>' }),
      page(nb.id, 2, { contentHTML: `<p>${filler}the garden gate ${filler}</p>` }),
      page(nb.id, 4, { contentHTML: '<p>no match</p>' }),
    ]);
    const hits = await searchPages(nb.id, '  GARDEN ');
    expect(hits.map((h) => h.page.pageNumber)).toEqual([1, 2, 3]);
    expect(hits[0].snippet).toBe('Garden plans few words');
    expect(hits[1].snippet.startsWith('…')).toBe(true);
    expect(hits[1].snippet.endsWith('…')).toBe(true);
    expect(hits[1].snippet).toContain('the garden gate');
    // The text keeps its own trailing blank before the joining one.
    expect(hits[2].snippet).toBe('Nothing  garden');
  });

  it('matches the last word of one paragraph and the first of the next', async () => {
    const { nb } = await seedNotebook({}, 0);
    await db.pages.add(page(nb.id, 1, { contentHTML: '<p>ends here</p><p>starts there</p><ul><li>x</li></ul>' }));
    expect(await searchPages(nb.id, 'here starts')).toHaveLength(1);
  });

  it.each([
    ['a blank query', '   '],
    ['an empty query', ''],
  ])('gives nothing for %s', async (_name, q) => {
    const { nb } = await seedNotebook({}, 2, { title: 'anything' });
    expect(await searchPages(nb.id, q)).toEqual([]);
  });

  it('gives nothing for a missing notebook and fills in missing shapes', async () => {
    expect(await searchPages('missing', 'x')).toEqual([]);
    const raw = page('n2', 1, { title: 'x' });
    delete raw.shapes;
    await db.pages.add(raw);
    expect((await searchPages('n2', 'x'))[0].page.shapes).toEqual([]);
  });
});
