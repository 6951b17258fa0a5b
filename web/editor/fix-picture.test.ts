// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Editor } from '@tiptap/core';
import StarterKit from '@tiptap/starter-kit';
import { db } from '../data/db';
import { newId, type Page } from '../data/records';
import { page as makePage } from '../data/test-support/fixtures';
import { PageImage, type FixPictureRequest } from './extensions/page-image';
import { fixPictureOnPage, placeOnPage } from './fix-picture';
import { attachEditor, clearJournal, detachEditor, journalUndo, syncTextDepth } from './journal';

const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const HTML = `<p>before</p><figure data-pageimage="1" class="pn-figure"><img src="${PNG}" width="120" height="90"></figure><p>after</p>`;

let pageId: string;
let editor: Editor;
let host: HTMLElement;
let pending: number;
let cancelled: number;
let retried: number;
let fixRequest: FixPictureRequest | null;

function page(id: string): Page {
  return makePage('n', 1, { id, contentHTML: HTML });
}

function context() {
  return {
    pageId,
    trackSave: <T>(p: Promise<T>) => {
      pending++;
      return p.finally(() => pending--);
    },
    cancelPendingSave: () => void cancelled++,
    saveTextLater: () => void retried++,
  };
}

beforeEach(async () => {
  pageId = newId();
  pending = 0;
  cancelled = 0;
  retried = 0;
  fixRequest = null;
  host = document.createElement('div');
  host.className = 'page';
  document.body.append(host);
  editor = new Editor({
    element: host,
    extensions: [StarterKit, PageImage.configure({ onFix: (r) => void (fixRequest = r) })],
    content: HTML,
  });
  editor.on('update', () => syncTextDepth(pageId, editor));
  attachEditor(pageId, editor);
});

afterEach(async () => {
  detachEditor(pageId, editor);
  editor.destroy();
  host.remove();
  clearJournal();
  await db.pages.clear();
});

const hasFigure = () => editor.getHTML().includes('data-pageimage');

function pressFix(): FixPictureRequest {
  const fix = host.querySelector<HTMLButtonElement>('.pn-fix')!;
  fix.click();
  return fixRequest!;
}

describe('Fixed on page', () => {
  it('hands the node and its figure to the action', () => {
    const request = pressFix();
    expect([request.pos, request.src, request.width, request.height]).toEqual([8, PNG, 120, 90]);
    expect(request.figure.classList.contains('pn-figure')).toBe(true);
  });

  it('places the copy, takes the picture out of the text, and one undo reverses both', async () => {
    await db.pages.add(page(pageId));
    await fixPictureOnPage(pressFix(), context());
    expect([pending, cancelled, retried]).toEqual([0, 1, 0]);
    const stored = (await db.pages.get(pageId))!;
    expect(stored.images).toHaveLength(1);
    expect(stored.images[0]).toMatchObject({ width: 120, height: 90, rotation: 0 });
    expect(stored.contentHTML).not.toContain('data-pageimage');
    expect(hasFigure()).toBe(false);
    expect(await journalUndo()).toBe(true);
    expect(hasFigure()).toBe(true);
    expect((await db.pages.get(pageId))!.images).toEqual([]);
  });

  it('hands the text to the page autosave when its write fails after the copy is placed', async () => {
    await db.pages.add(page(pageId));
    const refuse = (mods: object) => {
      if ('contentHTML' in mods) throw new Error('The disk is full.');
    };
    db.pages.hook('updating', refuse);
    try {
      await fixPictureOnPage(pressFix(), context());
    } finally {
      db.pages.hook('updating').unsubscribe(refuse);
    }
    expect([pending, cancelled, retried]).toEqual([0, 1, 1]);
    expect(hasFigure()).toBe(false);
    expect((await db.pages.get(pageId))!.images).toHaveLength(1);
  });

  it('keeps the picture in the text when the placed copy could not be written', async () => {
    // No stored page: the objects write has nothing to write to.
    await fixPictureOnPage(pressFix(), context());
    expect(pending).toBe(0);
    expect(hasFigure()).toBe(true);
    expect(cancelled).toBe(0);
  });

  it('does nothing without the page element around the figure', async () => {
    await db.pages.add(page(pageId));
    const request = pressFix();
    host.classList.remove('page');
    await fixPictureOnPage(request, context());
    expect(hasFigure()).toBe(true);
    expect((await db.pages.get(pageId))!.images).toEqual([]);
  });
});

describe('placeOnPage', () => {
  it.each([
    // figure left/top, page left/top/width, place
    [[140, 250], [40, 200, 280], { x: 200, y: 100 }],
    [[40, 200], [40, 200, 560], { x: 0, y: 0 }],
    [[30, 190], [40, 200, 560], { x: 0, y: 0 }],
    [[100.4, 300.6], [0, 0, 560], { x: 100, y: 301 }],
  ])('figure at %j on page %j sits at %j in page units', ([fl, ft], [pl, pt, pw], place) => {
    const rect = (left: number, top: number, width = 0) => ({ left, top, width }) as DOMRect;
    expect(placeOnPage(rect(fl, ft), rect(pl, pt, pw))).toEqual(place);
  });
});
