import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { db } from './db';
import {
  createNotebook,
  dedupeNotebookTitles,
  deleteNotebookForever,
  emptyTrash,
  insertPage,
  latestChangeOf,
  latestPageChanges,
  listPages,
  markNotebookOpened,
  mergeNotebooks,
  nextDefaultNotebookTitle,
  queueObjectsOfPagesUpdate,
  queuePageObjectsUpdate,
  restoreNotebook,
  setPageBookmarked,
  trashNotebook,
  updateNotebook,
  updateObjectsOfPages,
  updatePage,
  updatePageMeta,
  updatePageObjects,
} from './store';
import { newPlacedImage, newPlacedShape, type Page } from './records';
import { pushWhenShownMarks } from './push-when-shown';
import { setUndoRecorder, type UndoRecorder } from './undo-recorder';
import { clearDatabase, memoryStorage, notebook, page, seedNotebook } from './test-support/fixtures';

// The store's only view of undo: a recorder that notes what it is told.
const journal = {
  recordMetaChange: vi.fn<UndoRecorder['recordMetaChange']>(),
  recordObjectsChange: vi.fn<UndoRecorder['recordObjectsChange']>(),
};

const T0 = Date.UTC(2024, 4, 1, 23, 30);
const LATER = T0 + 60_000;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(T0);
  await clearDatabase();
  journal.recordMetaChange.mockReset();
  journal.recordObjectsChange.mockReset();
  setUndoRecorder(journal);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const titles = async () => (await db.notebooks.toArray()).map((n) => n.title).sort();
const onlyPage = async (notebookId: string) => (await listPages(notebookId))[0];

describe('change stamps', () => {
  // Each operation runs at LATER on a notebook and page stamped T0.
  it.each<[string, (nb: string, pg: string) => Promise<unknown>, boolean, boolean]>([
    ['updateNotebook', (nb) => updateNotebook(nb, { owner: 'Ann' }), true, false],
    ['restoreNotebook', (nb) => restoreNotebook(nb), true, false],
    ['markNotebookOpened', (nb) => markNotebookOpened(nb), false, false],
    ['trashNotebook', (nb) => trashNotebook(nb), false, false],
    ['dedupeNotebookTitles', () => dedupeNotebookTitles(), false, false],
    ['insertPage (renumbering)', (nb) => insertPage(nb, 1), false, false],
    ['updatePage', (_nb, pg) => updatePage(pg, { contentHTML: '<p>x</p>' }), false, true],
    ['updatePageMeta', (_nb, pg) => updatePageMeta(pg, { title: 'T' }), false, true],
    ['updatePageObjects', (_nb, pg) => updatePageObjects({ id: pg, images: [], shapes: [] }, { shapes: [] }), false, true],
    ['queuePageObjectsUpdate', (_nb, pg) => queuePageObjectsUpdate(pg, () => ({ images: [] })), false, true],
    ['updateObjectsOfPages', (_nb, pg) => updateObjectsOfPages([{ page: { id: pg }, changes: { images: [] } }]), false, true],
    ['setPageBookmarked', (_nb, pg) => setPageBookmarked(pg, true), false, false],
  ])('%s moves notebook stamp: %s, page stamp: %s', async (_name, run, notebookMoves, pageMoves) => {
    const { nb, pages } = await seedNotebook({ title: ' Messy  title ', updatedAt: T0, deletedAt: T0 }, 1, {
      updatedAt: T0,
    });
    vi.setSystemTime(LATER);
    await run(nb.id, pages[0].id);
    expect((await db.notebooks.get(nb.id))!.updatedAt).toBe(notebookMoves ? LATER : T0);
    expect((await db.pages.get(pages[0].id))!.updatedAt).toBe(pageMoves ? LATER : T0);
  });

  it('createNotebook stamps the notebook and its first page with one time', async () => {
    const nb = await createNotebook('Diary', 'Ann', '2024-05-01', 'ocean');
    expect(nb).toMatchObject({ title: 'Diary', createdAt: T0, updatedAt: T0 });
    const first = await onlyPage(nb.id);
    expect(first).toMatchObject({ pageNumber: 1, createdAt: T0, updatedAt: T0 });
    expect(await db.notebooks.get(nb.id)).toEqual(nb);
  });

  it('latestChangeOf gives the newest page stamp, or since without pages', async () => {
    const { nb } = await seedNotebook({}, 0);
    expect(await latestChangeOf(nb.id, 42)).toBe(42);
    await db.pages.bulkAdd([page(nb.id, 1, { updatedAt: 10 }), page(nb.id, 2, { updatedAt: 99 })]);
    expect(await latestChangeOf(nb.id, 42)).toBe(99);
    expect(await latestChangeOf(nb.id, 500)).toBe(500);
  });

  it('latestPageChanges gives every notebook its newest page stamp across bulk reads', async () => {
    // Chunks of 4: the newest page of each notebook sits at another place in
    // key order, at a chunk's end, at the next one's start and alone in the
    // last, short chunk.
    const owners = ['nb-a', 'nb-b', 'nb-c', 'nb-a', 'nb-b', 'nb-c', 'nb-a', 'nb-b', 'nb-c'];
    const stamps = [10, 20, 30, 50, 60, 10, 40, 20, 90];
    await db.pages.bulkAdd(owners.map((id, i) => page(id, i + 1, { id: `pg-${i}`, updatedAt: stamps[i] })));
    const latest = await latestPageChanges(4);
    expect(Object.fromEntries(latest)).toEqual({ 'nb-a': 50, 'nb-b': 60, 'nb-c': 90 });
    for (const id of latest.keys()) expect(latest.get(id)).toBe(await latestChangeOf(id, 0));
  });
});

describe('notebook titles', () => {
  it('a new notebook named like one in the Trash gets " (1)"', async () => {
    await seedNotebook({ title: 'Trip', deletedAt: 5 });
    expect((await createNotebook('trip', '', '', 'classic')).title).toBe('trip (1)');
  });

  it('a blank new title keeps the current one; new capitals of its own title need no suffix', async () => {
    const { nb } = await seedNotebook({ title: 'Diary' });
    await updateNotebook(nb.id, { title: ' \t ' });
    expect((await db.notebooks.get(nb.id))!.title).toBe('Diary');
    await updateNotebook(nb.id, { title: 'DIARY' });
    expect((await db.notebooks.get(nb.id))!.title).toBe('DIARY');
  });

  it('a field given without a value is removed from the notebook', async () => {
    const { nb } = await seedNotebook({ coverImage: new Blob(['x']) });
    await updateNotebook(nb.id, { coverImage: undefined });
    expect('coverImage' in (await db.notebooks.get(nb.id))!).toBe(false);
  });

  it('restoring a notebook whose title was taken meanwhile adds " (1)"', async () => {
    const { nb } = await seedNotebook({ title: 'Work', deletedAt: 3 });
    await seedNotebook({ title: 'work' });
    await restoreNotebook(nb.id);
    const restored = (await db.notebooks.get(nb.id))!;
    expect(restored.title).toBe('Work (1)');
    expect('deletedAt' in restored).toBe(false);
  });

  it('the oldest holder keeps a title, later ones are numbered, messy titles are cleaned', async () => {
    await db.notebooks.bulkAdd([
      notebook({ id: 'c', title: 'Plan', createdAt: 30 }),
      notebook({ id: 'a', title: 'plan', createdAt: 10 }),
      notebook({ id: 'b', title: 'PLAN', createdAt: 20 }),
      notebook({ id: 'd', title: '  Two \n lines ', createdAt: 40 }),
    ]);
    await dedupeNotebookTitles();
    const byId = Object.fromEntries((await db.notebooks.toArray()).map((n) => [n.id, n.title]));
    expect(byId).toEqual({ a: 'plan', b: 'PLAN (1)', c: 'Plan (2)', d: 'Two lines' });
  });

  it('two clean-ups started at once number each title once', async () => {
    await db.notebooks.bulkAdd([
      notebook({ title: 'Same', createdAt: 1 }),
      notebook({ title: 'Same', createdAt: 2 }),
      notebook({ title: 'Same', createdAt: 3 }),
    ]);
    await Promise.all([dedupeNotebookTitles(), dedupeNotebookTitles()]);
    await dedupeNotebookTitles();
    expect(await titles()).toEqual(['Same', 'Same (1)', 'Same (2)']);
  });

  it('a failed rename ends the clean-up; later notebooks keep their titles', async () => {
    await db.notebooks.bulkAdd([
      notebook({ id: 'a', title: 'Same', createdAt: 1 }),
      notebook({ id: 'b', title: 'Same', createdAt: 2 }),
      notebook({ id: 'c', title: 'Same', createdAt: 3 }),
    ]);
    const refuse = (_mods: object, key: string) => {
      if (key === 'b') throw new Error('disk full');
    };
    db.notebooks.hook('updating', refuse);
    try {
      await expect(dedupeNotebookTitles()).rejects.toThrow('disk full');
    } finally {
      db.notebooks.hook('updating').unsubscribe(refuse);
    }
    expect((await db.notebooks.toArray()).map((n) => n.title)).toEqual(['Same', 'Same', 'Same']);
  });

  it.each<[string, string[], string]>([
    ['no notebook', [], 'Notebook #1'],
    ['1 and 3 taken', ['Notebook #1', 'Notebook #3'], 'Notebook #2'],
    ['leading zeros use their value', ['Notebook #01'], 'Notebook #2'],
    ['small n uses nothing', ['notebook #1'], 'Notebook #1'],
    ['blanks around are trimmed', ['  Notebook #1 '], 'Notebook #2'],
    ['other text after the digits uses nothing', ['Notebook #1a'], 'Notebook #1'],
  ])('nextDefaultNotebookTitle with %s', async (_name, taken, expected) => {
    await db.notebooks.bulkAdd(taken.map((title) => notebook({ title })));
    expect(await nextDefaultNotebookTitle()).toBe(expected);
  });
});

describe('opening, trash and deletion', () => {
  it('markNotebookOpened moves the last opening to the previous one', async () => {
    const { nb } = await seedNotebook();
    await markNotebookOpened(nb.id);
    expect(await db.notebooks.get(nb.id)).toMatchObject({ lastOpenedAt: T0 });
    expect('prevOpenedAt' in (await db.notebooks.get(nb.id))!).toBe(false);
    vi.setSystemTime(LATER);
    await markNotebookOpened(nb.id);
    expect(await db.notebooks.get(nb.id)).toMatchObject({ lastOpenedAt: LATER, prevOpenedAt: T0 });
  });

  it('operations on a missing notebook write nothing and do not fail', async () => {
    for (const op of [updateNotebook('none', { title: 'x' }), markNotebookOpened('none'), trashNotebook('none'), restoreNotebook('none')]) {
      await expect(op).resolves.toBeUndefined();
    }
    expect(await db.notebooks.count()).toBe(0);
  });

  it('deleting for good removes the notebook and only its pages and their marks, and queues the Drive copy', async () => {
    vi.stubGlobal('localStorage', memoryStorage());
    localStorage.setItem('qv:drive:deleteRemote', '1');
    const { nb, pages } = await seedNotebook({}, 3);
    const other = await seedNotebook({}, 2);
    pushWhenShownMarks(nb.id).add(pages[2].id);
    pushWhenShownMarks(other.nb.id).add(other.pages[1].id);
    await trashNotebook(nb.id);
    expect(pushWhenShownMarks(nb.id).has(pages[2].id)).toBe(true);
    await deleteNotebookForever(nb.id);
    expect(localStorage.getItem(`qv:pushWhenShown:${nb.id}`)).toBeNull();
    expect(pushWhenShownMarks(other.nb.id).has(other.pages[1].id)).toBe(true);
    expect(await db.notebooks.get(nb.id)).toBeUndefined();
    expect(await db.pages.count()).toBe(2);
    expect(await listPages(other.nb.id)).toHaveLength(2);
    await deleteNotebookForever('missing');
    expect(JSON.parse(localStorage.getItem('qv:drive:pendingRemove')!)).toEqual([nb.id, 'missing']);
  });

  it('emptyTrash stops at the first failure and passes it on', async () => {
    await db.notebooks.bulkAdd([
      notebook({ id: 't1', deletedAt: 1 }),
      notebook({ id: 't2', deletedAt: 1 }),
      notebook({ id: 't3', deletedAt: 1 }),
    ]);
    const refuse = (key: string) => {
      if (key === 't2') throw new Error('locked');
    };
    db.notebooks.hook('deleting', refuse);
    try {
      await expect(emptyTrash()).rejects.toThrow('locked');
    } finally {
      db.notebooks.hook('deleting').unsubscribe(refuse);
    }
    expect((await db.notebooks.toArray()).map((n) => n.id)).toEqual(['t2', 't3']);
  });

  it('emptyTrash leaves a notebook taken out of the Trash while it runs, and its Drive copy', async () => {
    vi.stubGlobal('localStorage', memoryStorage());
    localStorage.setItem('qv:drive:deleteRemote', '1');
    const ids = Array.from({ length: 12 }, (_, i) => `t${String(i).padStart(2, '0')}`);
    await db.notebooks.bulkAdd(ids.map((id) => notebook({ id, deletedAt: 1 })));
    await db.pages.bulkAdd(ids.map((id) => page(id, 1)));
    const rescued = ids[ids.length - 1];
    const emptying = emptyTrash();
    // The Trash's rows keep their Restore buttons while it empties.
    while (await db.notebooks.get(ids[0])) await Promise.resolve();
    await restoreNotebook(rescued);
    expect((await db.notebooks.get(rescued))?.deletedAt).toBeUndefined();
    await emptying;
    expect(await db.notebooks.get(rescued)).toBeDefined();
    expect(await listPages(rescued)).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem('qv:drive:pendingRemove')!)).toEqual(ids.slice(0, -1));
  });

  it('emptyTrash deletes only trashed notebooks', async () => {
    const kept = await seedNotebook({}, 1);
    await seedNotebook({ deletedAt: 1 }, 2);
    await seedNotebook({ deletedAt: 2 }, 1);
    await emptyTrash();
    expect((await db.notebooks.toArray()).map((n) => n.id)).toEqual([kept.nb.id]);
    expect(await db.pages.count()).toBe(1);
  });
});

describe('pages', () => {
  it('the first page of an empty notebook has today’s UTC date and all header rows', async () => {
    const { nb } = await seedNotebook();
    // 23:30 UTC: a local date east of UTC would already be the 2nd.
    expect(await insertPage(nb.id)).toMatchObject({
      pageNumber: 1,
      date: '2024-05-01',
      showDate: true,
      showTitle: true,
      showTags: true,
      images: [],
      shapes: [],
      ink: null,
    });
    expect(await insertPage(nb.id)).toMatchObject({
      pageNumber: 2,
      date: '',
      showDate: false,
      showTitle: false,
      showTags: false,
    });
  });

  it('inserting at 1 moves pages 1–3 to 2–4 without touching their stamps', async () => {
    const { nb, pages } = await seedNotebook({}, 3);
    const added = await insertPage(nb.id, 1);
    expect(added).toMatchObject({ pageNumber: 1, date: '', showDate: true });
    const after = await listPages(nb.id);
    expect(after.map((p) => p.id)).toEqual([added.id, ...pages.map((p) => p.id)]);
    expect(after.map((p) => p.pageNumber)).toEqual([1, 2, 3, 4]);
    expect(after.slice(1).map((p) => p.updatedAt)).toEqual([1, 1, 1]);
  });

  it('appends made at the same moment each get a page number of their own', async () => {
    const { nb } = await seedNotebook({}, 3);
    await Promise.all([insertPage(nb.id), insertPage(nb.id), insertPage(nb.id, 1)]);
    expect((await listPages(nb.id)).map((p) => p.pageNumber)).toEqual([1, 2, 3, 4, 5, 6]);
  });

  it('a page inserted into a missing notebook is still added', async () => {
    const p = await insertPage('ghost');
    expect(await db.pages.get(p.id)).toMatchObject({ notebookId: 'ghost', pageNumber: 1 });
  });

  it('a stored page without shapes lists with an empty list; the record stays as it was', async () => {
    const raw = page('n1', 1);
    delete raw.shapes;
    await db.pages.add(raw);
    expect((await listPages('n1'))[0].shapes).toEqual([]);
    expect('shapes' in (await db.pages.get(raw.id))!).toBe(false);
  });

  it('a picture Blob survives the round trip', async () => {
    const { nb, pages } = await seedNotebook({}, 1);
    const img = newPlacedImage(new Blob(['png-bytes'], { type: 'image/png' }), 1, 2, 3, 4);
    await updatePage(pages[0].id, { images: [img], ink: new Blob(['ink'], { type: 'image/png' }) });
    const stored = await onlyPage(nb.id);
    expect(await stored.images[0].blob.text()).toBe('png-bytes');
    expect(stored.ink!.type).toBe('image/png');
  });
});

describe('placed objects and the journal', () => {
  it('records the objects step from the stored page before writing it', async () => {
    const { pages } = await seedNotebook({}, 1);
    const shape = newPlacedShape('star', 0, 0, 10, 10, '#2a2a2a');
    await db.pages.update(pages[0].id, { shapes: [shape] });
    let storedAtRecord: Page | undefined;
    journal.recordObjectsChange.mockImplementationOnce(() => {
      // Runs synchronously inside the store; a later read would be too late.
      void db.pages.get(pages[0].id).then((p) => (storedAtRecord = p));
    });
    await updateObjectsOfPages([{ page: { id: pages[0].id }, changes: { shapes: [] } }]);
    expect(journal.recordObjectsChange).toHaveBeenCalledWith({
      before: [{ pageId: pages[0].id, images: [], shapes: [shape] }],
    });
    expect(storedAtRecord!.shapes).toEqual([shape]);
    expect((await db.pages.get(pages[0].id))!.shapes).toEqual([]);
  });

  it('writes the pages of one step in one transaction: a failed write leaves all as they were', async () => {
    const { pages } = await seedNotebook({}, 2);
    const shape = newPlacedShape('star', 0, 0, 10, 10, '#2a2a2a');
    await db.pages.update(pages[0].id, { shapes: [shape] });
    // A function cannot be stored, so the second page's write fails.
    const unstorable = { ...shape, kind: () => 'star' } as unknown as typeof shape;
    await expect(
      updateObjectsOfPages([
        { page: { id: pages[0].id }, changes: { shapes: [] } },
        { page: { id: pages[1].id }, changes: { shapes: [unstorable] } },
      ]),
    ).rejects.toThrow();
    expect((await db.pages.get(pages[0].id))!.shapes).toEqual([shape]);
    expect((await db.pages.get(pages[1].id))!.shapes ?? []).toEqual([]);
  });

  it('one call over two pages is one step; missing pages are left out', async () => {
    const { pages } = await seedNotebook({}, 2);
    await updateObjectsOfPages([
      { page: { id: pages[0].id }, changes: { images: [] } },
      { page: { id: 'missing' }, changes: { images: [] } },
      { page: { id: pages[1].id }, changes: { shapes: [] } },
    ]);
    expect(journal.recordObjectsChange).toHaveBeenCalledTimes(1);
    const change = journal.recordObjectsChange.mock.calls[0][0];
    expect(change.before.map((b) => b.pageId)).toEqual([pages[0].id, pages[1].id]);
    expect(await db.pages.get('missing')).toBeUndefined();
  });

  it('two quick moves through the queue: the second starts where the first left off', async () => {
    const { pages } = await seedNotebook({}, 1);
    const id = pages[0].id;
    const pic = newPlacedImage(new Blob(['p']), 0, 0, 50, 50);
    await db.pages.update(id, { images: [pic] });
    const move = (dx: number) => queuePageObjectsUpdate(id, (p) => ({ images: p.images.map((o) => ({ ...o, x: o.x + dx })) }));
    await Promise.all([move(10), move(5)]);
    expect((await db.pages.get(id))!.images[0].x).toBe(15);
    expect(journal.recordObjectsChange).toHaveBeenCalledTimes(2);
  });

  it('two quick inserts from the same copy of the page both stay', async () => {
    const { pages } = await seedNotebook({}, 1);
    const held = pages[0];
    const a = newPlacedShape('star', 90, 160, 110, 90, '#2a2a2a');
    const b = newPlacedShape('heart', 106, 176, 110, 90, '#2a2a2a');
    await Promise.all([
      updatePageObjects(held, { shapes: [...(held.shapes ?? []), a] }),
      updatePageObjects(held, { shapes: [...(held.shapes ?? []), b] }),
    ]);
    expect((await db.pages.get(held.id))!.shapes!.map((s) => s.kind)).toEqual(['star', 'heart']);
  });

  it('an update over two pages waits for both queues, reads both fresh and is one step', async () => {
    const { pages } = await seedNotebook({}, 2);
    const [a, b] = pages.map((p) => p.id);
    const moving = newPlacedShape('star', 0, 0, 50, 50, '#000000');
    await db.pages.update(a, { shapes: [moving] });
    vi.mocked(journal.recordObjectsChange).mockClear();
    const landed = newPlacedShape('heart', 1, 1, 50, 50, '#000000');
    const inserts = [
      queuePageObjectsUpdate(b, (p) => ({ shapes: [...(p.shapes ?? []), landed] })),
      queuePageObjectsUpdate(a, (p) => ({ shapes: (p.shapes ?? []).map((s) => ({ ...s, color: '#ff0000' })) })),
    ];
    const move = queueObjectsOfPagesUpdate([a, b], ([from, to]) => {
      const fresh = from.shapes!.find((s) => s.id === moving.id)!;
      return [{ shapes: from.shapes!.filter((s) => s.id !== moving.id) }, { shapes: [...to.shapes!, { ...fresh, x: 10 }] }];
    });
    const after = queuePageObjectsUpdate(b, (p) => ({ shapes: p.shapes!.map((s) => ({ ...s, y: 99 })) }));
    await Promise.all([...inserts, move, after]);
    expect((await db.pages.get(a))!.shapes).toEqual([]);
    expect((await db.pages.get(b))!.shapes!.map((s) => [s.id, s.color, s.x, s.y])).toEqual([
      [landed.id, '#000000', 1, 99],
      [moving.id, '#ff0000', 10, 99],
    ]);
    expect(journal.recordObjectsChange).toHaveBeenCalledTimes(4);
    expect(vi.mocked(journal.recordObjectsChange).mock.calls[2][0].before.map((x) => x.pageId)).toEqual([a, b]);
  });

  it('a queued update of a missing page writes nothing and records no step', async () => {
    const fn = vi.fn(() => ({ images: [] }));
    await queuePageObjectsUpdate('missing', fn);
    expect(fn).not.toHaveBeenCalled();
    expect(journal.recordObjectsChange).not.toHaveBeenCalled();
  });

  it('a failed queued update reaches its caller and does not block the next', async () => {
    const { pages } = await seedNotebook({}, 1);
    const failing = queuePageObjectsUpdate(pages[0].id, () => {
      throw new Error('bad change');
    });
    const next = queuePageObjectsUpdate(pages[0].id, () => ({ shapes: [newPlacedShape('line', 0, 0, 140, 4, '#000000')] }));
    await expect(failing).rejects.toThrow('bad change');
    await next;
    expect((await db.pages.get(pages[0].id))!.shapes).toHaveLength(1);
  });

  it('header changes record the stored header and the sorted keys before writing', async () => {
    const { pages } = await seedNotebook({}, 1, { title: 'Old', tags: ['a'], showTitle: true });
    await updatePageMeta(pages[0].id, { title: 'New', tags: ['b'] }, true);
    expect(journal.recordMetaChange).toHaveBeenCalledWith(
      expect.objectContaining({ id: pages[0].id, title: 'Old', tags: ['a'], showTitle: true }),
      'tags,title',
      true,
    );
    expect(await db.pages.get(pages[0].id)).toMatchObject({ title: 'New', tags: ['b'] });
  });

  it('header changes of a missing page record nothing', async () => {
    await updatePageMeta('missing', { title: 'x' });
    expect(journal.recordMetaChange).not.toHaveBeenCalled();
  });
});

describe('mergeNotebooks', () => {
  it('fails with the message and writes nothing when fewer than two exist', async () => {
    const { nb } = await seedNotebook({}, 1);
    await expect(mergeNotebooks([nb.id, 'missing'], 'M')).rejects.toThrow('Choose at least two notebooks to merge.');
    expect(await db.notebooks.count()).toBe(1);
    expect(await db.pages.count()).toBe(1);
  });

  it.each<[string, string[], string]>([
    ['one owner with blanks and an empty one', ['Ann', '  Ann ', ''], 'Ann'],
    ['owners differing in case', ['Ann', 'ann'], ''],
    ['no owner at all', ['', ' '], ''],
  ])('owner from %s', async (_name, owners, expected) => {
    const ids: string[] = [];
    for (const owner of owners) ids.push((await seedNotebook({ owner })).nb.id);
    expect((await mergeNotebooks(ids, 'Merged')).owner).toBe(expected);
  });

  it('copies pages in order with new ids, visible header rows and the first notebook’s settings', async () => {
    const first = await seedNotebook({ title: 'A', theme: 'ocean', startDate: '2024-03-01', lineSpacing: 1.25 }, 2);
    const second = await seedNotebook({ title: 'B', theme: 'berry', startDate: '2023-12-31', showRuledLines: false, deletedAt: 9 }, 0);
    const shape = newPlacedShape('star', 1, 2, 3, 4, '#111111');
    await db.pages.bulkAdd([
      page(second.nb.id, 1, { title: 'Start', date: '2023-12-31', tags: ['t'], shapes: [shape], bookmarked: true }),
      page(second.nb.id, 2, { date: '2024-01-02' }),
    ]);
    vi.setSystemTime(LATER);
    const merged = await mergeNotebooks([first.nb.id, second.nb.id], 'a');
    expect(merged).toMatchObject({
      title: 'a (1)',
      theme: 'ocean',
      startDate: '2023-12-31',
      lineSpacing: 1.25,
      createdAt: LATER,
      updatedAt: LATER,
    });
    expect('showRuledLines' in merged).toBe(false);
    expect('coverImage' in merged || 'lastOpenedAt' in merged).toBe(false);

    const pages = await listPages(merged.id);
    expect(pages.map((p) => p.pageNumber)).toEqual([1, 2, 3, 4]);
    const sourceIds = new Set((await db.pages.toArray()).filter((p) => p.notebookId !== merged.id).map((p) => p.id));
    expect(pages.some((p) => sourceIds.has(p.id))).toBe(false);
    // The second notebook's first page keeps its rows although it is page 3 now.
    expect(pages[2]).toMatchObject({ title: 'Start', showDate: true, showTitle: true, showTags: true, bookmarked: true });
    expect(pages[3]).toMatchObject({ showDate: true, showTitle: false, showTags: false });
    expect(pages[2].shapes![0]).toMatchObject({ kind: 'star', x: 1 });
    expect(pages[2].shapes![0].id).not.toBe(shape.id);
    expect(pages.every((p) => p.createdAt === LATER && p.updatedAt === LATER)).toBe(true);
    // Sources are left as they were.
    expect(await listPages(second.nb.id)).toHaveLength(2);
    expect((await db.notebooks.get(second.nb.id))!.deletedAt).toBe(9);
  });

  it('the copy of a page marked to pass its overflow on carries the mark, and only it', async () => {
    vi.stubGlobal('localStorage', memoryStorage());
    const a = await seedNotebook({}, 2);
    const b = await seedNotebook({}, 2);
    pushWhenShownMarks(b.nb.id).add(b.pages[0].id);
    const merged = await mergeNotebooks([a.nb.id, b.nb.id], 'Joined');
    const marks = pushWhenShownMarks(merged.id);
    expect((await listPages(merged.id)).map((p) => marks.has(p.id))).toEqual([false, false, true, false]);
    expect(pushWhenShownMarks(b.nb.id).has(b.pages[0].id)).toBe(true);
  });

  it('an id given twice copies its pages twice; start date falls back to the first', async () => {
    const a = await seedNotebook({ startDate: '' }, 1);
    const merged = await mergeNotebooks([a.nb.id, a.nb.id], 'Twice');
    expect(await listPages(merged.id)).toHaveLength(2);
    expect(merged.startDate).toBe('');
  });
});
