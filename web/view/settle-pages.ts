// Pages that the flow wrote to while they were not on show can hold more
// than fits until they are shown (push-when-shown.ts). A print or a PDF
// draws them from their records, so before one is made each such page of
// the chosen pages passes its overflow on here, as it would when shown:
// the page is laid out off-screen as its sheet is drawn, with an editor in
// place of its static text for the flow to measure, and what lies below its
// bottom goes in front of the following page, in the same write as the
// page's shortened text. That page may now hold more than fits in turn and
// is settled next. The view does not turn; pages on show settle themselves.

import { Editor } from '@tiptap/core';
import type { Schema } from '@tiptap/pm/model';
import { createElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { placeCarriedPages, type CarriedPlacement } from '../data/flow-store';
import type { Notebook, Page } from '../data/records';
import { listPages } from '../data/store';
import { prependOverflowRecord } from '../editor/flow-plan';
import { lineUnit } from '../editor/page-geometry';
import { pageExtensions } from '../editor/page-extensions';
import { pushOverflow } from '../editor/text-flow';
import { pushWhenShownMarks, type PageMarks } from '../data/push-when-shown';
import { StaticPage } from './StaticPage';

/** What a page passes on: the carried text, the whole pages cut ahead of it, and what the page keeps. */
export interface PassedOverflow {
  html: string;
  blocks: number;
  pages: string[];
  /** The page's text without the carried part. */
  kept: string;
  /** The schema the text was read in. */
  schema: Schema;
}

/** What settling needs of the notebook and of whoever shows it. */
export interface SettlePorts {
  notebook: Notebook;
  marks: PageMarks;
  /** True for a page with a live editor: it passes its overflow on itself. None by default. */
  isShown?(pageId: string): boolean;
  /** Counts a store write as a pending save. */
  trackSave?<T>(promise: Promise<T>): Promise<T>;
  /**
   * After the write of `from`'s overflow: `target` took the carried text in
   * front of its own. By default it is marked, to be settled in turn.
   */
  passedOn?(from: Page, target: Page, passed: PassedOverflow, placed: CarriedPlacement): Promise<void>;
}

/** Rounds per chosen page before settling gives up on pages that keep changing under it. */
const ROUNDS_PER_PAGE = 3;

/**
 * Passes on the overflow of every marked page among `pageIds` (the chosen
 * pages), in page order, until none is left; pages the overflow reaches
 * are settled too while they are among them. A failed write fails the
 * whole and keeps the page's mark.
 */
export async function settleMarkedPages(pageIds: readonly string[], ports: SettlePorts): Promise<void> {
  const chosen = new Set(pageIds);
  const { notebook, marks } = ports;
  const waiting = (p: Page) => chosen.has(p.id) && marks.has(p.id) && !ports.isShown?.(p.id);
  if (!pageIds.some((id) => marks.has(id))) return;
  for (let round = 0; round < ROUNDS_PER_PAGE * chosen.size; round++) {
    const pages = await listPages(notebook.id);
    const page = pages.find(waiting);
    if (!page) return;
    const next = pages.find((p) => p.pageNumber === page.pageNumber + 1) ?? null;
    const passed = await measureOverflow(page, next, notebook);
    if (!passed) {
      marks.delete(page.id);
      continue;
    }
    const write = placeCarriedPages(
      notebook.id,
      page.id,
      page.pageNumber,
      passed.pages,
      (stored) => prependOverflowRecord(passed.schema, passed.html, stored),
      { expected: page.contentHTML ?? '', html: passed.kept },
    );
    const placed = await (ports.trackSave ? ports.trackSave(write) : write);
    // The page changed after it was read: it is read and measured again.
    if (!placed) continue;
    marks.delete(page.id);
    if (ports.passedOn) await ports.passedOn(page, placed.target, passed, placed);
    else marks.add(placed.target.id);
  }
}

/** Settles the chosen pages of a notebook that no view shows (the shelf's prints). */
export function settleNotebookPages(notebook: Notebook, pageIds: readonly string[]): Promise<void> {
  return settleMarkedPages(pageIds, { notebook, marks: pushWhenShownMarks(notebook.id) });
}

function settled(img: HTMLImageElement): Promise<void> {
  if (img.complete) return Promise.resolve();
  return new Promise((resolve) => {
    img.addEventListener('load', () => resolve(), { once: true });
    img.addEventListener('error', () => resolve(), { once: true });
  });
}

/**
 * Lays the page out off-screen as its sheet is drawn and cuts off what lies
 * below its bottom, as the flow does on a page shown. Null when nothing
 * does (or only blank space, which stays).
 */
async function measureOverflow(page: Page, next: Page | null, notebook: Notebook): Promise<PassedOverflow | null> {
  const host = document.createElement('div');
  host.setAttribute('aria-hidden', 'true');
  host.dataset.theme = notebook.theme;
  Object.assign(host.style, { position: 'fixed', top: '0', left: '-99999px' });
  document.body.append(host);
  const root = createRoot(host);
  let editor: Editor | null = null;
  try {
    const side = page.pageNumber % 2 === 0 ? 'left' : 'right';
    flushSync(() => root.render(createElement('div', { className: 'print-sheet' }, createElement(StaticPage, { page, side, notebook }))));
    const content = host.querySelector('.tiptap-content');
    if (!content) return null;
    content.replaceChildren();
    const unit = lineUnit(notebook);
    editor = new Editor({
      element: content,
      extensions: pageExtensions({ unit: () => unit, onFix: null }),
      content: page.contentHTML ?? '',
      editable: false,
    });
    await Promise.all([...editor.view.dom.querySelectorAll('img')].map(settled));
    if (document.fonts?.ready) await document.fonts.ready;
    let passed: PassedOverflow | null = null;
    const schema = editor.schema;
    pushOverflow(editor, {
      page: () => page,
      unit: () => unit,
      getNext: () => (next ? { page: next, editor: null } : null),
      onOverflow: (_page, html, blocks, _caretMoved, _caretFromEnd, pages) => {
        passed = { html, blocks, pages, kept: '', schema };
      },
      trackSave: (promise) => promise,
      pulling: { current: false },
    });
    if (!passed) return null;
    return { ...(passed as PassedOverflow), kept: editor.getHTML() };
  } finally {
    editor?.destroy();
    root.unmount();
    host.remove();
  }
}
