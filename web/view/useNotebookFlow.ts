// The notebook view's side of the text flow: text pushed off a page goes
// into the following page's live editor, or, for a page not on show (or
// during a turn), through the flow queue into its record; the page that
// took it is then shown with the caret when the caret went along, or marked
// to pass on what it cannot hold once shown. Before a print or a PDF the
// marked pages pass it on at once (settle-pages.ts). The view lends its
// pages, editors, spread and turns through refs, read at the time of each
// call: the page editors call in from their own animation frames.

import { useCallback, useRef, type MutableRefObject } from 'react';
import { getSchema, type Editor } from '@tiptap/core';
import type { Schema } from '@tiptap/pm/model';
import { pushWhenShownMarks, type PageMarks } from '../data/push-when-shown';
import type { Notebook, Page } from '../data/records';
import { listPages } from '../data/store';
import { PUSH_OVERFLOW_EVENT } from '../editor/PageEditor';
import { pageExtensions } from '../editor/page-extensions';
import type { CarryUndo } from '../editor/text-flow';
import { FlowQueue, handToLiveEditor, prependIntoLiveEditor, storeFlowPorts, type FlowItem } from './flow-queue';
import { FLOW_TURN_PAUSE_MS, spreadOfPage } from './notebook-rules';
import { settleMarkedPages } from './settle-pages';
import type { Turner } from './spread-turn';

/** The page to focus once its editor is mounted. */
export interface FocusRequest {
  id: string;
  blocks: number;
  /** The caret's document position, where the flow knows it exactly. */
  pos?: number;
  end?: boolean;
  backspace?: boolean;
  join?: boolean;
  /**
   * The flow turns to this page with text it carried there: the spread it
   * shows takes back what fits as soon as it is laid out, not after the
   * pause of a page merely opened.
   */
  carried?: boolean;
}

/** What the flow needs of the notebook view. */
export interface NotebookFlowDeps {
  notebookId: string;
  notebook: MutableRefObject<Notebook | undefined>;
  liveEditors: MutableRefObject<Map<string, Editor>>;
  /** Whether the turn animation runs (no page has an editor then). */
  turning: () => boolean;
  spread: MutableRefObject<number>;
  turner: MutableRefObject<Turner | null>;
  turnTo: MutableRefObject<(spread: number) => Promise<void>>;
  reduceMotion: MutableRefObject<boolean>;
  /** The highest page count the view has written, ahead of its live page list. */
  appendedCount: MutableRefObject<number>;
  appendPage: () => Promise<Page>;
  ensureEvenPageCount: () => Promise<void>;
  trackSave: <T>(promise: Promise<T>) => Promise<T>;
  setFocusRequest: (request: FocusRequest) => void;
  /** The page numbered one higher (1) or lower (-1) in the view's latest page list. */
  pageAfter: (page: Page, step: 1 | -1) => Page | null;
}

/** The flow's parts the view renders and wires. */
export interface NotebookFlow {
  /** Pages the flow wrote to off the spread without the caret; each pushes on once shown. */
  marks: PageMarks;
  /** The queue of overflow waiting for pages without a live editor. */
  queue: FlowQueue;
  /** The page editors' `onOverflow`. */
  receiveOverflow: (
    page: Page,
    html: string,
    blocks: number,
    caretMoved: boolean,
    caretFromEnd: number,
    pages: string[],
    undo?: CarryUndo,
  ) => void;
  /** Before a print or a PDF: the chosen pages pass on what they cannot hold; answers all pages as then stored. */
  settlePages: (pageIds: readonly string[]) => Promise<Page[]>;
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

function isLive(editor: Editor | null | undefined): editor is Editor {
  return !!editor && !editor.isDestroyed;
}

let fallbackSchema: Schema | null = null;
/** The page editor's schema, for overflow that arrives when no editor is left to lend its own. */
function pageSchema(): Schema {
  fallbackSchema ??= getSchema(pageExtensions({ unit: () => 32, onFix: null }));
  return fallbackSchema;
}

/** The flow of one open notebook; the same parts for the view's whole life. */
export function useNotebookFlow(deps: NotebookFlowDeps): NotebookFlow {
  const latest = useRef(deps);
  latest.current = deps;
  const parts = useRef<Omit<NotebookFlow, 'receiveOverflow'> | null>(null);
  parts.current ??= createFlowParts(latest);
  const { queue } = parts.current;

  const receiveOverflow = useCallback(
    (page: Page, html: string, blocks: number, caretMoved: boolean, caretFromEnd: number, pages: string[], undo: CarryUndo = {}) => {
      const d = latest.current;
      const nextPage = d.pageAfter(page, 1);
      const editor = nextPage ? d.liveEditors.current.get(nextPage.id) : undefined;
      const from = d.liveEditors.current.get(page.id);
      const schema = isLive(from) ? from.schema : pageSchema();
      let item: FlowItem | null = { fromPage: page, html, blocks, caretMoved, caretFromEnd, schema, pages, ...undo };
      if (nextPage && isLive(editor) && !d.turning()) item = handToLiveEditor(editor, nextPage, item);
      // Whole pages cut ahead are for pages off the spread, written together.
      // A failed write keeps its item queued; the next overflow's run retries it.
      if (item) void queue.push(item).catch(() => {});
    },
    [queue],
  );
  return { ...parts.current, receiveOverflow };
}

function createFlowParts(latest: MutableRefObject<NotebookFlowDeps>): Omit<NotebookFlow, 'receiveOverflow'> {
  const { notebookId } = latest.current;
  const marks = pushWhenShownMarks(notebookId);
  const store = storeFlowPorts(notebookId);

  /**
   * Text the flow wrote to a page on show whose editor was still mounting:
   * the editor may have read the page before the write, and a page with
   * the caret does not take a newer record in, so its next save would drop
   * the carried words. Once the editor is there it shows the record as
   * written; one the user is already typing in gets the carried text put
   * in front instead, as live overflow. True when the text is in the
   * editor (with the caret placed, when it went with the text); false
   * leaves the rest to the caller.
   */
  async function takeInWritten(target: Page, item: FlowItem): Promise<boolean> {
    const { liveEditors } = latest.current;
    for (let i = 0; i < 120 && !isLive(liveEditors.current.get(target.id)); i++) await nextFrame();
    const editor = liveEditors.current.get(target.id);
    if (!isLive(editor) || latest.current.turning()) return false;
    if (editor.isFocused) {
      prependIntoLiveEditor(editor, target.id, item);
      return true;
    }
    if (editor.getHTML() !== target.contentHTML) {
      editor
        .chain()
        .setMeta('addToHistory', false)
        .setContent(target.contentHTML ?? '')
        .run();
    }
    return false;
  }

  /** After the flow wrote carried text to `target`: the page shows it, and the caret lands there when it went along. */
  async function written(target: Page, item: FlowItem, caretPos: number): Promise<void> {
    const d = latest.current;
    const onShow = spreadOfPage(target.pageNumber) === d.spread.current && !d.turner.current!.turning;
    // No turn brings this page in: it is on show already, its editor
    // mounting as the text was written.
    if (onShow && (await takeInWritten(target, item))) return;
    if (!item.caretMoved) {
      // Words pushed on from a page the caret is not on (the page
      // facing the one being written on, say): the writer stays where
      // they type. Turning there would take the caret and the keys
      // typed meanwhile with it. The page pushes on what it cannot hold
      // once it is shown.
      if (onShow && isLive(d.liveEditors.current.get(target.id))) {
        // Shown already, maybe reading the written record when it mounted: nothing else makes it push.
        window.dispatchEvent(new CustomEvent(PUSH_OVERFLOW_EVENT, { detail: { pageId: target.id } }));
      } else {
        marks.add(target.id);
      }
      return;
    }
    d.setFocusRequest({ id: target.id, blocks: item.blocks, pos: Math.max(1, caretPos - item.caretFromEnd), carried: true });
    // The pause after each turn outlasts it only while frames come on
    // time; a turn still running would drop this one and leave the
    // carried text on a page nobody sees, so it is waited for (2 s at most).
    for (let i = 0; i < 40 && d.turner.current!.turning; i++) await sleep(50);
    await d.turnTo.current(spreadOfPage(target.pageNumber));
    if (!d.reduceMotion.current) await sleep(FLOW_TURN_PAUSE_MS);
  }

  const queue = new FlowQueue({
    ...store,
    appendPage: () => latest.current.appendPage(),
    replaceTextIf: (id, expected, html) => latest.current.trackSave(store.replaceTextIf(id, expected, html)),
    placePages: async (item, from) => {
      const placed = await latest.current.trackSave(store.placePages(item, from));
      const { appendedCount } = latest.current;
      appendedCount.current = Math.max(appendedCount.current, placed.count);
      return placed;
    },
    written,
    ended: () => latest.current.ensureEvenPageCount(),
  });

  async function settlePages(pageIds: readonly string[]): Promise<Page[]> {
    const d = latest.current;
    // Overflow still queued goes first: it is in front of what the pages hold.
    // Its words are on no page until it is written, so a failed write fails
    // the print or PDF rather than leaving them out.
    await queue.runFlowQueue();
    await settleMarkedPages(pageIds, {
      notebook: d.notebook.current!,
      marks,
      isShown: (id) => isLive(d.liveEditors.current.get(id)),
      trackSave: d.trackSave,
      passedOn: async (from, target, passed, placed) => {
        d.appendedCount.current = Math.max(d.appendedCount.current, placed.count);
        await written(target, { ...passed, fromPage: from, caretMoved: false, caretFromEnd: 0 }, placed.caretPos);
      },
    });
    return listPages(notebookId);
  }

  return { marks, queue, settlePages };
}
