// The queue that writes text pushed off a page onto the following page when
// that page has no live editor (it is not on show, or a turn is running).
//
// Text pushed off a page lives nowhere else until it is written, so an item
// leaves the queue only once its write succeeded; a failed write ends the
// run and keeps the item, and the next run tries it again. The write is a
// compare-and-set on the page's text: a pull off that page may store it
// between our read and our write, and then the carried text goes in front of
// what the page holds now, never over it. Items run one at a time, in the
// order they came; overflow that arrives during a run joins the queue.
// Every page written is recorded in the undo group of the push (`grp`), with
// its text before and after, so undoing the push takes the words off again.

import type { Editor } from '@tiptap/core';
import type { Schema } from '@tiptap/pm/model';
import type { Page } from '../data/records';
import { placeCarriedPages, replacePageTextIf, type CarriedPlacement } from '../data/flow-store';
import { getPage, insertPage, listPages } from '../data/store';
import { insertTypedText, placeCaret } from '../editor/caret';
import { carryInGroup, followCarriedRecord, recordCarry } from '../editor/journal';
import { prependOverflowRecord } from '../editor/flow-plan';
import { fillBlankPage, isBlankLivePage, prependOverflow, type CarryUndo } from '../editor/text-flow';
import { endTypingHold } from '../editor/typing-hold';

/** One overflow waiting for its page; `grp` is the push's undo group, its pages are recorded in it. */
export interface FlowItem extends CarryUndo {
  /** The page that overflowed. */
  fromPage: Page;
  /** The HTML of the blocks pushed off it. */
  html: string;
  /** How many top-level blocks that is. */
  blocks: number;
  /** Whether the caret went with the text. */
  caretMoved: boolean;
  /** Document positions between the caret and the end of the carried text. */
  caretFromEnd: number;
  /** The schema of the editor the text came from, to read and join it. */
  schema: Schema;
  /** Whole pages of text that come before `html`, each for a page of its own (none by default). */
  pages?: string[];
}

/** What the queue needs of the notebook, its store and its view. */
export interface FlowPorts {
  /** The notebook's pages by page number, read from the store. */
  listPages(): Promise<Page[]>;
  /** Appends one empty page at the end. */
  appendPage(): Promise<Page>;
  /** The page's stored text ("" when it has none), or null when the page is gone. */
  readText(pageId: string): Promise<string | null>;
  /** Stores `html` as the page's text only while it still holds `expected`. */
  replaceTextIf(pageId: string, expected: string, html: string): Promise<boolean>;
  /** The carried text in front of the stored text, and the position after the carried text. */
  prepend(item: FlowItem, stored: string): { html: string; caretPos: number };
  /**
   * Writes an item's whole pages after the page numbered `from` and its
   * `html` in front of the page after them, in one go; answers that page
   * as stored, the position after the carried text and the page count.
   */
  placePages(item: FlowItem, from: number): Promise<CarriedPlacement>;
  /** After a successful write: shows the page and places the caret (a turn, a focus request). */
  written(target: Page, item: FlowItem, caretPos: number): Promise<void>;
  /** Runs at the end of every run, after a failure too (the even page count). */
  ended?(): Promise<void>;
}

/** Tries of one write whose page keeps changing under it before the run gives up. */
export const MAX_WRITE_TRIES = 20;

/** The text of a write that could not land on a page that keeps changing. */
export const FLOW_WRITE_CONFLICT = 'The following page kept changing; its text will be written on the next run.';

export class FlowQueue {
  private readonly items: FlowItem[] = [];
  private running: Promise<void> | null = null;

  constructor(private readonly ports: FlowPorts) {}

  /** Items waiting, oldest first. */
  get pending(): readonly FlowItem[] {
    return this.items;
  }

  /** Whether a run is under way. */
  get isRunning(): boolean {
    return this.running !== null;
  }

  /** Queues an overflow and starts a run unless one is going. Resolves when that run ends. */
  push(item: FlowItem): Promise<void> {
    this.items.push(item);
    return this.runFlowQueue();
  }

  /**
   * Writes every queued item, one at a time. A running run takes new items
   * itself; the promise of that run is returned. A failure ends the run
   * (it is reported through the promise) and keeps the item in the queue.
   */
  runFlowQueue(): Promise<void> {
    if (this.running) return this.running;
    const run = (async () => {
      try {
        while (this.items.length > 0) await this.writeFirst();
      } finally {
        this.running = null;
        // The end step keeps its own failures; the run's own failure is the one to report.
        await this.ports.ended?.().catch(() => {});
      }
    })();
    this.running = run;
    return run;
  }

  private async writeFirst(): Promise<void> {
    const item = this.items[0];
    const pages = await this.ports.listPages();
    const from = pages.find((p) => p.id === item.fromPage.id)?.pageNumber ?? item.fromPage.pageNumber;
    if (item.pages?.length) {
      const { target, caretPos, writes } = await this.ports.placePages(item, from);
      this.items.shift();
      for (const w of writes) recordCarried(item, w.pageId, w.before, w.after);
      await this.ports.written(target, item, caretPos);
      return;
    }
    let target = pages.find((p) => p.pageNumber === from + 1) ?? (await this.ports.appendPage());
    for (let tries = 0; ; tries++) {
      if (tries >= MAX_WRITE_TRIES) throw new Error(FLOW_WRITE_CONFLICT);
      const stored = await this.ports.readText(target.id);
      if (stored === null) {
        // The page went away meanwhile: the text goes to whatever now follows.
        const now = await this.ports.listPages();
        target = now.find((p) => p.pageNumber === from + 1) ?? (await this.ports.appendPage());
        continue;
      }
      const { html, caretPos } = this.ports.prepend(item, stored);
      if (await this.ports.replaceTextIf(target.id, stored, html)) {
        this.items.shift();
        recordCarried(item, target.id, stored, html);
        await this.ports.written({ ...target, contentHTML: html }, item, caretPos);
        return;
      }
    }
  }
}

/** Files a write in the push's undo group; a write outside the history moves along a carry of the page. */
function recordCarried(item: FlowItem, pageId: string, before: string, after: string): void {
  if (item.grp !== undefined && !item.outsideHistory) recordCarry(pageId, before, after, item.grp);
  else followCarriedRecord(pageId, before, after);
}

/** Runs fn, which puts the item's words into the live editor of `pageId`, in the item's undo group. */
function carryLive<T>(item: FlowItem, pageId: string, fn: () => T): T {
  return item.grp !== undefined && !item.outsideHistory ? carryInGroup(item.grp, pageId, fn) : fn();
}

/** The store's side of the ports for the notebook `notebookId`. */
export function storeFlowPorts(
  notebookId: string,
): Pick<FlowPorts, 'listPages' | 'appendPage' | 'readText' | 'replaceTextIf' | 'prepend' | 'placePages'> {
  return {
    placePages: (item, from) =>
      placeCarriedPages(notebookId, item.fromPage.id, from, item.pages ?? [], (stored) =>
        prependOverflowRecord(item.schema, item.html, stored),
      ),
    listPages: () => listPages(notebookId),
    appendPage: () => insertPage(notebookId),
    readText: async (pageId) => {
      const page = await getPage(pageId);
      return page ? (page.contentHTML ?? '') : null;
    },
    replaceTextIf: replacePageTextIf,
    prepend: (item, stored) => prependOverflowRecord(item.schema, item.html, stored),
  };
}

/**
 * Puts pushed text in front of the live editor of page `pageId` (the
 * following page), as a step of that editor's own undo history in the
 * push's group (outside it when the push was); when the caret went along,
 * it lands there and the typing held meanwhile is typed at it.
 */
export function prependIntoLiveEditor(editor: Editor, pageId: string, item: FlowItem): void {
  carryLive(item, pageId, () => {
    const caret = prependOverflow(editor, item.html, item.caretFromEnd, !item.outsideHistory);
    if (!item.caretMoved) return;
    placeCaret(editor, caret);
    const held = endTypingHold();
    if (held !== '') insertTypedText(editor, held);
  });
}

/**
 * Hands overflow to the following page's live editor; answers what is left
 * for the queue. Text without whole pages ahead goes in whole (nothing is
 * left). Whole pages cut for a blank page on show: the first goes into its
 * editor, as a step of that editor's history like any carried text, and
 * the rest goes on from that page, as the page would have passed it on
 * itself had it taken all of it. A page no longer blank leaves the item as
 * it was, for the store.
 */
export function handToLiveEditor(editor: Editor, nextPage: Page, item: FlowItem): FlowItem | null {
  if (!item.pages?.length) {
    prependIntoLiveEditor(editor, nextPage.id, item);
    return null;
  }
  if (!isBlankLivePage({ page: nextPage, editor })) return item;
  const first = item.pages[0];
  carryLive(item, nextPage.id, () => fillBlankPage(editor, first, !item.outsideHistory));
  return { ...item, fromPage: nextPage, pages: item.pages.slice(1) };
}
