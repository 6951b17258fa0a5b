// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { act, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { Editor } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { db } from '../data/db';
import { newId, type Page } from '../data/records';
import {
  META_RESTORED_EVENT,
  attachEditor,
  clearJournal,
  detachEditor,
  syncTextDepth,
  journalCanStep,
  journalUndo,
  pageMetaSnapshot,
  recordMetaChange,
  type MetaRestoredDetail,
} from './journal';
import { useJournalVersion } from './useJournalVersion';

function page(overrides: Partial<Page> = {}): Page {
  return {
    id: newId(),
    notebookId: 'nb',
    pageNumber: 2,
    title: 'Before',
    date: '2026-01-02',
    contentHTML: '',
    images: [],
    shapes: [],
    ink: null,
    tags: ['a', 'b'],
    bookmarked: false,
    showTitle: true,
    createdAt: 1,
    updatedAt: 1,
    ...overrides,
  };
}

afterEach(() => clearJournal());

describe('the notebook journal', () => {
  it('writes an undone header to the database and announces it on the window', async () => {
    const p = page();
    await db.pages.add(p);
    const heard: MetaRestoredDetail[] = [];
    const listen = (e: Event) => heard.push((e as CustomEvent<MetaRestoredDetail>).detail);
    window.addEventListener(META_RESTORED_EVENT, listen);
    try {
      recordMetaChange(p.id, pageMetaSnapshot(p), 'tags,title', true);
      await db.pages.update(p.id, { title: 'After', tags: [], updatedAt: 2 });
      expect(await journalUndo()).toBe(true);
    } finally {
      window.removeEventListener(META_RESTORED_EVENT, listen);
    }
    const stored = (await db.pages.get(p.id))!;
    expect([stored.title, stored.tags, stored.updatedAt > 2]).toEqual(['Before', ['a', 'b'], true]);
    expect(heard).toEqual([{ pageId: p.id, snap: { date: '2026-01-02', title: 'Before', tags: ['a', 'b'], showTitle: true } }]);
  });

  it('gives a snapshot with its own tag list and without flags the page lacks', () => {
    const p = page();
    const snap = pageMetaSnapshot(p);
    p.tags.push('c');
    expect(snap).toEqual({ date: '2026-01-02', title: 'Before', tags: ['a', 'b'], showTitle: true });
  });

  it('renders a subscriber again on every change and after closing', () => {
    const { result } = renderHook(() => useJournalVersion());
    const first = result.current;
    act(() => recordMetaChange('some-page', pageMetaSnapshot(page()), 'title', false));
    expect(result.current).toBeGreaterThan(first);
    expect(journalCanStep('undo')).toBe(true);
    const second = result.current;
    act(() => clearJournal());
    expect(result.current).toBeGreaterThan(second);
    expect(journalCanStep('undo')).toBe(false);
  });

  it('renders a subscriber for a new undo step of a page, not for typing within one', () => {
    const editor = new Editor({ extensions: [StarterKit], content: '<p>one</p>' });
    editor.on('update', () => syncTextDepth('typed', editor));
    attachEditor('typed', editor);
    const { result } = renderHook(() => useJournalVersion());
    const start = result.current;
    act(() => void editor.commands.insertContentAt(4, ' two'));
    const afterStep = result.current;
    // The editor's history groups changes less than 500 ms apart into one step.
    act(() => void editor.commands.insertContentAt(8, ' three'));
    expect([afterStep > start, result.current === afterStep, journalCanStep('undo')]).toEqual([true, true, true]);
    detachEditor('typed', editor);
    editor.destroy();
  });
});
