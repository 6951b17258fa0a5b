import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { clearDatabase, seedNotebook } from '../data/test-support/fixtures';
import { trashNotebook } from '../data/store';
import { findLocalDuplicates } from './local-duplicates';

afterEach(clearDatabase);

const same = { title: 'p', contentHTML: '<p>same</p>' };
const titlesOf = async () => (await findLocalDuplicates()).map((g) => g.copies.map((c) => c.title));

describe('findLocalDuplicates', () => {
  it.each([
    [
      'the oldest unnumbered title is kept',
      [
        ['Diary (1)', 1],
        ['Diary', 3],
        ['Notes', 2],
      ],
      ['Notes', 'Diary', 'Diary (1)'],
    ],
    [
      'every title numbered: the oldest',
      [
        ['Diary (2)', 5],
        ['Diary (1)', 9],
        ['Diary (3)', 1],
      ],
      ['Diary (3)', 'Diary (2)', 'Diary (1)'],
    ],
    [
      'a suffix needs a blank and digits',
      [
        ['Diary(1)', 5],
        ['Diary (x)', 2],
        ['Diary (12)', 1],
      ],
      ['Diary (x)', 'Diary(1)', 'Diary (12)'],
    ],
  ] as const)('%s', async (_name, notebooks, kept) => {
    for (const [title, createdAt] of notebooks) await seedNotebook({ title, createdAt }, 1, same);
    await seedNotebook({ title: 'Different' }, 1, { title: 'other' });
    expect(await titlesOf()).toEqual([kept]);
  });

  it('counts pages and leaves the Trash out', async () => {
    const { nb } = await seedNotebook({ title: 'A' }, 2, same);
    await seedNotebook({ title: 'B' }, 2, same);
    expect((await findLocalDuplicates())[0].copies.map((c) => c.pages)).toEqual([2, 2]);
    await trashNotebook(nb.id);
    expect(await findLocalDuplicates()).toEqual([]);
  });
});
