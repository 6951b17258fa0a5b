/**
 * Test fixture for the undo journal: a notebook of pages in a fresh
 * database, real TipTap editors wired the way the page editor wires them,
 * a hand-driven clock, and store-like writers that record before they write.
 * Imported by tests only.
 */
import { Editor } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { closeHistory } from '@tiptap/pm/history';
import { NotebookDatabase } from '../../data/db';
import { newId, shapesOf, type Page, type PlacedImage, type PlacedShape } from '../../data/records';
import { createJournalCore, type JournalCore } from '../journal-core';
import { databasePagePort, pageMetaSnapshot } from '../journal-pages';
import { tiptapEditorPort } from '../journal-tiptap';
import type { InkUndoController, PageMeta } from '../journal-types';

export interface Fixture {
  db: NotebookDatabase;
  journal: JournalCore<Editor>;
  /** Page ids by page number (1-based). */
  ids: string[];
  clock: { now: number };
  opened: string[];
  /** Every wait of the readiness checks, in ms. */
  slept: number[];
  restored: { pageId: string; snap: PageMeta }[];
  editors: Map<string, Editor>;
  /** The text each unmounted page's record holds (HTML). */
  storedText: Map<string, string>;
  mount(pageId: string): Editor;
  unmount(pageId: string): void;
  /** One editor history step of typed text at the end of the page. */
  type(pageId: string, text: string): void;
  text(pageId: string): string;
  /** As the store's header update: record, then write. */
  setMeta(pageId: string, changes: Partial<PageMeta>, coalesce?: boolean): Promise<void>;
  /** As the store's objects update: snapshot every page, record, then write. */
  setObjects(changes: Record<string, { images?: PlacedImage[]; shapes?: PlacedShape[] }>): Promise<void>;
  page(pageId: string): Promise<Page>;
  /** A fake ink layer holding `snapshots` undo steps. */
  ink(pageId: string, snapshots: number): InkUndoController & { undone: number };
  close(): Promise<void>;
}

let dbCount = 0;

export async function makeFixture(pageCount = 4): Promise<Fixture> {
  const db = new NotebookDatabase(`journal-test-${++dbCount}`);
  const notebookId = newId();
  const ids: string[] = [];
  for (let n = 1; n <= pageCount; n++) {
    const id = newId();
    ids.push(id);
    await db.pages.add({
      id,
      notebookId,
      pageNumber: n,
      title: '',
      date: '',
      contentHTML: '<p>start</p>',
      images: [],
      shapes: [],
      ink: null,
      tags: [],
      bookmarked: false,
      showDate: n === 1,
      showTitle: true,
      showTags: n === 1,
      createdAt: 1,
      updatedAt: 1,
    });
  }
  const clock = { now: 10_000 };
  const opened: string[] = [];
  const slept: number[] = [];
  const restored: { pageId: string; snap: PageMeta }[] = [];
  const editors = new Map<string, Editor>();
  const journal = createJournalCore<Editor>({
    editor: tiptapEditorPort,
    pages: databasePagePort(db),
    now: () => clock.now,
    sleep: (ms) => {
      slept.push(ms);
      return Promise.resolve();
    },
    metaRestored: (pageId, snap) => restored.push({ pageId, snap }),
  });

  const storedText = new Map<string, string>();
  const fx: Fixture = {
    db,
    journal,
    ids,
    clock,
    opened,
    slept,
    restored,
    editors,
    storedText,
    mount(pageId) {
      const stored = storedText.get(pageId) ?? '<p>start</p>';
      const editor = new Editor({ extensions: [StarterKit], content: stored });
      editor.on('update', () => journal.syncTextDepth(pageId, editor));
      journal.attachEditor(pageId, editor);
      editors.set(pageId, editor);
      return editor;
    },
    unmount(pageId) {
      const editor = editors.get(pageId);
      if (!editor) return;
      storedText.set(pageId, editor.getHTML());
      editors.delete(pageId);
      journal.detachEditor(pageId, editor);
      editor.destroy();
    },
    type(pageId, text) {
      const editor = editors.get(pageId)!;
      const end = editor.state.doc.content.size - 1;
      editor.view.dispatch(closeHistory(editor.state.tr.insertText(text, end)));
    },
    text(pageId) {
      const editor = editors.get(pageId);
      return editor ? editor.getText() : '';
    },
    async setMeta(pageId, changes, coalesce = false) {
      const page = (await db.pages.get(pageId))!;
      const keys = Object.keys(changes).sort().join(',');
      journal.recordMetaChange(pageId, pageMetaSnapshot(page), keys, coalesce);
      await db.pages.update(pageId, { ...changes, updatedAt: clock.now });
    },
    async setObjects(changes) {
      const pageIds = Object.keys(changes);
      const pages = (await db.pages.bulkGet(pageIds)) as Page[];
      journal.recordObjectsChange({
        before: pages.map((p) => ({ pageId: p.id, images: [...p.images], shapes: [...shapesOf(p)] })),
      });
      await db.transaction('rw', db.pages, async () => {
        for (const id of pageIds) await db.pages.update(id, { ...changes[id], updatedAt: clock.now });
      });
    },
    async page(pageId) {
      return (await db.pages.get(pageId))!;
    },
    ink(pageId, snapshots) {
      let left = snapshots;
      const controller = {
        undone: 0,
        undo() {
          if (left === 0) return false;
          left -= 1;
          controller.undone += 1;
          return true;
        },
        redo() {
          return false;
        },
      };
      journal.attachInk(pageId, controller);
      return controller;
    },
    async close() {
      for (const id of [...editors.keys()]) fx.unmount(id);
      journal.clearJournal();
      db.close();
      await db.delete();
    },
  };
  // Turning to a page shows its spread, as the notebook view does: the
  // editors of other spreads unmount, those of the spread mount.
  const spreadOf = (pageId: string) => Math.floor(ids.indexOf(pageId) / 2);
  journal.setPageOpener(async (pageId) => {
    opened.push(pageId);
    for (const id of [...editors.keys()]) if (spreadOf(id) !== spreadOf(pageId)) fx.unmount(id);
    if (!editors.has(pageId)) fx.mount(pageId);
  });
  return fx;
}

/** A placed picture with a small blob. */
export function picture(id: string, x = 10): PlacedImage {
  return { id, blob: new Blob(['png']), x, y: 10, width: 50, height: 40, rotation: 0 };
}

/** A sticky note. */
export function note(id: string, text = ''): PlacedShape {
  return { id, kind: 'note', x: 20, y: 20, width: 150, height: 150, rotation: 0, color: '#2a2a2a', wrap: true, text, fill: '#fff3a3' };
}
