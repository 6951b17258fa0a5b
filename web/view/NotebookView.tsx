// The screen of an open notebook: two-page spreads of live page editors on
// paper of fixed size, the book scaled as a whole to the window. The view
// owns what concerns more than one page: the page count kept even, the
// spread on show and its turn, the text flow to pages that are not on show
// (useNotebookFlow), the journal's page opener, the two-page selection,
// and navigation by keys, wheel and swipe.
//
// Only the two pages on show have live editors. While a turn runs, every
// half and face shows a StaticPage; the editors of the spread the turn goes
// to are built dormant under the halves, so the spread is editable as soon
// as the leaf lands. Callbacks the editors call from their own frames read
// the latest pages, spread and editors through refs.

import {
  useCallback,
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type PointerEvent as ReactPointerEvent,
  type ReactElement,
  type WheelEvent as ReactWheelEvent,
} from 'react';
import { useLiveQuery } from 'dexie-react-hooks';
import type { Editor } from '@tiptap/core';
import type { Notebook, Page } from '../data/records';
import { getNotebook, insertPage, listPages, setLastPage } from '../data/store';
import { JOIN_FROM_NEXT_EVENT, PageEditor, type BackKey } from '../editor/PageEditor';
import { NOTEBOOK_FLUSH_EVENT } from '../editor/notebook-flush';
import { SAVE_ERROR_EVENT, type SaveErrorDetail } from '../editor/autosave';
import { insertTypedText, settleEndOfPage } from '../editor/caret';
import type { NextPage } from '../editor/text-flow';
import { clearJournal, setPageOpener } from '../editor/journal';
import { lineUnit } from '../editor/page-geometry';
import { holdBackspace, holdText, typingHold } from '../editor/typing-hold';
import {
  deleteSpreadSelection,
  getSpreadSelection,
  lastCaretPosition,
  setSpreadSelection,
  spreadSelectionContent,
} from '../editor/extensions/spread-selection';
import { TopBanner } from '../home/TopBanner';
import { BookmarksPanel, ContentsPanel, GoToPagePanel, NotebookMenu, SearchPanel } from '../home/panels';
import { newBannerMessage, type BannerMessage } from '../home/banner';
import { useApp, useSaveState } from '../shell/useApp';
import { services } from '../shell/services';
import { Toolbar } from '../toolbar/Toolbar';
import { runUndoRedo } from '../toolbar/undo-redo';
import { MENU_UNDO_REDO_EVENT, type UndoRedo } from '../shell/menu-undo-redo';
import { forgetInkSteps, retryUnsavedInk } from './ink-steps';
import { LIVE_PAGE_LAYERS } from './live-page-layers';
import {
  BOOK_HEIGHT,
  BOOK_WIDTH,
  PAGE_TURN_MS,
  createUndoFilter,
  firstSpread,
  isSwipeExempt,
  journalOwnsUndo,
  keepUnchangedPages,
  keyAction,
  pageInfo,
  spreadOfPage,
  spreadScale,
  swipeTurn,
  wheelTurn,
  type TurnDir,
} from './notebook-rules';
import { useNotebookFlow, type FocusRequest } from './useNotebookFlow';
import { installSpreadPointerSelection } from './spread-pointer';
import { createTurner, type Turner } from './spread-turn';
import { StaticPage } from './StaticPage';

export interface NotebookViewProps {
  notebookId: string;
  onClose: () => void;
}

interface PageTurn {
  dir: TurnDir;
  to: number;
}

export type PanelName = 'contents' | 'bookmarks' | 'search' | 'goto' | 'print' | 'menu';

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * When the landing spread's two editors are built under the leaf, from the
 * leaf's start: one at a time, each a long task of its own, around the
 * middle of the turn, where the leaf stands edge-on and draws least. Not in
 * the leaf's first frame, which would start its animation late, and long
 * before it lands.
 */
const DORMANT_BUILD_MS = [0.1 * PAGE_TURN_MS, 0.25 * PAGE_TURN_MS];

/**
 * Keys typed while a turn carries the caret to a page not yet mounted: the
 * turn takes the focus away and unmounts the page that started the hold, so
 * no editor hears them. They join the typing hold, which the page that
 * receives the caret types out. True when the key was taken.
 */
function holdsTypingOutsideEditors(e: KeyboardEvent, target: Element | null): boolean {
  if (!typingHold.hold || e.ctrlKey || e.metaKey || e.altKey || e.isComposing) return false;
  if (target?.closest('input, textarea, select, [contenteditable="true"]')) return false;
  if (e.key.length === 1) holdText(e.key);
  else if (e.key === 'Enter') holdText('\n');
  else if (e.key === 'Backspace') holdBackspace();
  else return false;
  e.preventDefault();
  e.stopImmediatePropagation();
  return true;
}

const present = (list: (ReactElement | null)[]) => list.filter((e): e is ReactElement => e !== null);

function isLive(editor: Editor | null | undefined): editor is Editor {
  return !!editor && !editor.isDestroyed;
}

/** The open notebook as a book of two-page spreads. */
export function NotebookView({ notebookId, onClose }: NotebookViewProps) {
  const { reduceMotion, pen, trackSave, setActiveEditor, setActivePageId } = useApp();

  // The last answer of each query stays in use while a query has none.
  const liveNotebook = useLiveQuery(() => getNotebook(notebookId), [notebookId]);
  const livePages = useLiveQuery(() => listPages(notebookId), [notebookId]);
  const lastNotebook = useRef<Notebook | undefined>(undefined);
  const lastPages = useRef<Page[] | undefined>(undefined);
  if (liveNotebook) lastNotebook.current = liveNotebook;
  if (livePages) lastPages.current = keepUnchangedPages(livePages, lastPages.current);
  const notebook = lastNotebook.current;
  const pages = lastPages.current;

  const [spreadIndex, setSpreadIndexState] = useState(0);
  const [turn, setTurnState] = useState<PageTurn | null>(null);
  /** How many of the turn's landing editors are built so far, the left one first. */
  const [dormantBuilt, setDormantBuilt] = useState(0);
  const [openPanel, setOpenPanelState] = useState<PanelName | null>(null);
  const [scale, setScale] = useState(1);
  const [focusRequest, setFocusRequest] = useState<FocusRequest | null>(null);
  const [ready, setReady] = useState(false);
  const [banner, setBanner] = useState<BannerMessage | null>(null);

  const pagesRef = useRef<Page[] | undefined>(pages);
  pagesRef.current = pages;
  const notebookRef = useRef(notebook);
  notebookRef.current = notebook;
  const reduceMotionRef = useRef(reduceMotion);
  reduceMotionRef.current = reduceMotion;
  const spreadRef = useRef(0);
  const turnRef = useRef<PageTurn | null>(null);
  const panelRef = useRef<PanelName | null>(null);
  const addingPages = useRef(false);
  const liveEditors = useRef(new Map<string, Editor>());
  const lastWheelTurn = useRef(0);
  const swipe = useRef<{ id: number; x: number; y: number } | null>(null);
  const undoFilter = useRef(createUndoFilter());
  const stageRef = useRef<HTMLDivElement | null>(null);

  const setSpreadIndex = useCallback((s: number) => {
    spreadRef.current = s;
    setSpreadIndexState(s);
  }, []);
  const setTurn = useCallback((t: PageTurn | null) => {
    turnRef.current = t;
    setTurnState(t);
    setDormantBuilt(0);
  }, []);
  const setOpenPanel = useCallback((p: PanelName | null) => {
    panelRef.current = p;
    setOpenPanelState(p);
  }, []);

  // ------------------------------------------------------------ page count

  // The live page list arrives a moment after a write: a turn right after
  // the flow appended a page must count that page, or it appends two more.
  const appendedCount = useRef(0);
  const appendPage = useCallback(async () => {
    const page = await insertPage(notebookId);
    appendedCount.current = Math.max(appendedCount.current, page.pageNumber);
    return page;
  }, [notebookId]);

  const ensureEvenPageCount = useCallback(async () => {
    if (addingPages.current) return;
    addingPages.current = true;
    try {
      const list = await listPages(notebookId);
      if (list.length === 0) {
        await appendPage();
        await appendPage();
      } else if (list.length % 2 === 1) {
        await appendPage();
      }
    } catch {
      // Not shown: the next change of the page list tries again.
    } finally {
      addingPages.current = false;
    }
  }, [notebookId, appendPage]);

  // ------------------------------------------------------------ turning

  const turner = useRef<Turner | null>(null);
  const leave = useRef(() => {});
  leave.current = () => {
    window.dispatchEvent(new Event(NOTEBOOK_FLUSH_EVENT));
    setActiveEditor(null);
    setActivePageId(null);
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
  };
  turner.current ??= createTurner({
    count: () => (pagesRef.current ? Math.max(pagesRef.current.length, appendedCount.current) : null),
    spread: () => spreadRef.current,
    reduceMotion: () => reduceMotionRef.current,
    leave: () => leave.current(),
    appendPage,
    show: setSpreadIndex,
    setLeaf: setTurn,
    sleep,
    later: (ms, fn) => void setTimeout(fn, ms),
    // From the turn's acceptance, before its pause and leaf: what waits for the book at rest reads it.
    turningChanged: (on) => {
      const stage = stageRef.current;
      if (stage) stage.toggleAttribute('data-turning', on);
    },
  });
  const turnToSpread = turner.current.turnTo;
  const turnRefFn = useRef(turnToSpread);
  turnRefFn.current = turnToSpread;

  const goToPage = useCallback((n: number) => void turnRefFn.current(spreadOfPage(n)), []);
  const next = useCallback(() => void turnRefFn.current(spreadRef.current + 1), []);
  const prev = useCallback(() => void turnRefFn.current(spreadRef.current - 1), []);

  // ------------------------------------------------------------ text flow

  const pageAfter = useCallback((page: Page, step: 1 | -1) => {
    const list = pagesRef.current ?? [];
    const at = list.find((p) => p.id === page.id)?.pageNumber ?? page.pageNumber;
    return list.find((p) => p.pageNumber === at + step) ?? null;
  }, []);

  const flow = useNotebookFlow({
    notebookId,
    notebook: notebookRef,
    liveEditors,
    turning: () => turnRef.current !== null,
    spread: spreadRef,
    turner,
    turnTo: turnRefFn,
    reduceMotion: reduceMotionRef,
    appendedCount,
    appendPage,
    ensureEvenPageCount,
    trackSave,
    setFocusRequest,
    pageAfter,
  });

  // Overflow waiting in the queue goes in front of the pages it is written to: until then no page pulls from a stored page.
  const nextPageOf = useCallback(
    (page: Page): NextPage | null => {
      const nextPage = pageAfter(page, 1);
      if (!nextPage) return null;
      const editor = liveEditors.current.get(nextPage.id);
      if (isLive(editor)) return { page: nextPage, editor };
      return { page: nextPage, editor: null, incoming: flow.queue.pending.length > 0 };
    },
    [pageAfter, flow.queue],
  );

  const handleBackAtStart = useCallback(
    (page: Page, key: BackKey) => {
      const before = pageAfter(page, -1);
      if (!before || turnRef.current) return;
      const editor = liveEditors.current.get(before.id);
      if (isLive(editor)) {
        if (key === 'Backspace') {
          window.dispatchEvent(new CustomEvent(JOIN_FROM_NEXT_EVENT, { detail: { pageId: before.id } }));
        } else {
          settleEndOfPage(editor, notebookRef.current ? lineUnit(notebookRef.current) : 32, false);
        }
        return;
      }
      setFocusRequest({ id: before.id, blocks: 1, end: true, backspace: false, join: key === 'Backspace' });
      void turnRefFn.current(spreadOfPage(before.pageNumber));
    },
    [pageAfter],
  );

  // The page editors draw again only when their own props change: every callback they get stays the same.
  const clearFocusRequest = useCallback(() => setFocusRequest(null), []);
  const pushedOnShowCallbacks = useRef(new Map<string, () => void>());
  const pushedOnShow = (pageId: string) => {
    let done = pushedOnShowCallbacks.current.get(pageId);
    if (!done) {
      done = () => flow.marks.delete(pageId);
      pushedOnShowCallbacks.current.set(pageId, done);
    }
    return done;
  };

  const onEditor = useCallback((pageId: string, editor: Editor | null) => {
    if (editor) liveEditors.current.set(pageId, editor);
    else liveEditors.current.delete(pageId);
  }, []);

  // ------------------------------------------------------------ opening

  const { queue: flowQueue, marks: flowMarks } = flow;
  useEffect(() => {
    if (!pages || flowQueue.isRunning) return;
    if (pages.length === 0 || pages.length % 2 === 1) void ensureEvenPageCount();
  }, [pages, ensureEvenPageCount, flowQueue]);

  const hasData = !!notebook && !!pages && pages.length >= 2;
  useEffect(() => {
    if (!hasData || ready) return;
    setSpreadIndex(firstSpread(notebook!.lastPage, pages!.length));
    // Marks of pages deleted since go.
    flowMarks.keepOnly(pages!.map((p) => p.id));
    setReady(true);
  }, [hasData, ready, notebook, pages, setSpreadIndex, flowMarks]);

  // The spread on show is remembered without touching the change stamp, so
  // neither the folder sync nor the Drive backup writes the notebook for it.
  useEffect(() => {
    if (!ready) return;
    const left = pagesRef.current?.[2 * spreadIndex];
    if (left && left.pageNumber !== notebookRef.current?.lastPage) {
      void setLastPage(notebookId, left.pageNumber).catch(() => {});
    }
  }, [ready, spreadIndex, notebookId]);

  useLayoutEffect(() => {
    const stage = stageRef.current;
    if (!ready || !stage) return;
    const measure = () => {
      const box = stage.getBoundingClientRect();
      setScale(spreadScale(box.width, box.height));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(stage);
    return () => observer.disconnect();
  }, [ready]);

  useEffect(() => {
    if (!turn) return;
    const timers = DORMANT_BUILD_MS.map((ms, i) => setTimeout(() => setDormantBuilt(i + 1), ms));
    return () => timers.forEach(clearTimeout);
  }, [turn]);

  // ------------------------------------------------------------ undo opener

  useEffect(() => {
    /** The undo journal's page opener: turns to the page a step is about to change, after a running turn (2 s at most). */
    async function showPageForUndo(pageId: string): Promise<void> {
      const page = pagesRef.current?.find((p) => p.id === pageId);
      if (!page) return;
      const r = spreadOfPage(page.pageNumber);
      for (let i = 0; i < 40 && turner.current!.turning; i++) await sleep(50);
      if (spreadRef.current === r) return;
      void turnRefFn.current(r);
      for (let i = 0; i < 60 && spreadRef.current !== r; i++) await sleep(50);
      await sleep(80);
    }
    setPageOpener(showPageForUndo);
    return () => {
      setPageOpener(null);
      clearJournal();
      forgetInkSteps();
    };
  }, []);

  // A drawing whose write failed is written again with the notebook's other pending saves.
  useEffect(() => {
    window.addEventListener(NOTEBOOK_FLUSH_EVENT, retryUnsavedInk);
    return () => window.removeEventListener(NOTEBOOK_FLUSH_EVENT, retryUnsavedInk);
  }, []);

  // ------------------------------------------------------------ save errors

  useEffect(() => {
    const show = (e: Event) => setBanner(newBannerMessage('error', (e as CustomEvent<SaveErrorDetail>).detail.text));
    window.addEventListener(SAVE_ERROR_EVENT, show);
    return () => window.removeEventListener(SAVE_ERROR_EVENT, show);
  }, []);

  // ------------------------------------------------------------ keys and undo

  const runUndoRedoOnce = useCallback((kind: UndoRedo) => {
    if (!undoFilter.current(kind, performance.now())) return;
    void runUndoRedo(kind);
  }, []);

  useEffect(() => {
    const spreadEditors = () => {
      const list = pagesRef.current ?? [];
      const s = spreadRef.current;
      return [list[2 * s], list[2 * s + 1]].map((p) => (p ? liveEditors.current.get(p.id) : undefined));
    };
    const onKey = (e: KeyboardEvent) => {
      const target = e.target instanceof Element ? e.target : null;
      if (holdsTypingOutsideEditors(e, target)) return;
      const [left, right] = spreadEditors();
      const action = keyAction(e, {
        panelOpen: panelRef.current !== null,
        inPageText: !!target?.closest('.page .ProseMirror'),
        bothEditors: isLive(left) && isLive(right),
        spreadSelection: getSpreadSelection() !== null,
        journalOwnsUndo: journalOwnsUndo(target),
        inEditable: !!target?.closest('input, textarea, select, [contenteditable="true"]'),
      });
      if (!action) return;
      const stop = () => {
        e.preventDefault();
        e.stopImmediatePropagation();
      };
      switch (action) {
        case 'search':
          e.preventDefault();
          setOpenPanel('search');
          return;
        case 'select-both':
          stop();
          setSpreadSelection([
            { editor: left!, from: 1, to: lastCaretPosition(left!) },
            { editor: right!, from: 1, to: lastCaretPosition(right!) },
          ]);
          return;
        case 'delete-selection':
          stop();
          void deleteSpreadSelection();
          return;
        case 'type-over-selection': {
          stop();
          const key = e.key;
          void deleteSpreadSelection().then((editor) => {
            if (!isLive(editor)) return;
            if (key === 'Enter') editor.commands.splitBlock();
            else insertTypedText(editor, key);
          });
          return;
        }
        case 'clear-selection':
          setSpreadSelection(null);
          return;
        case 'undo':
        case 'redo':
          stop();
          runUndoRedoOnce(action);
          return;
        case 'next':
          next();
          return;
        case 'prev':
          prev();
      }
    };
    const onMenuUndo = (e: Event) => {
      if (panelRef.current !== null || !journalOwnsUndo(document.activeElement)) return;
      e.preventDefault();
      runUndoRedoOnce((e as CustomEvent<UndoRedo>).detail);
    };
    const onClipboard = (e: ClipboardEvent) => {
      const content = getSpreadSelection() ? spreadSelectionContent() : null;
      if (!content || !e.clipboardData) return;
      e.clipboardData.setData('text/html', content.html);
      e.clipboardData.setData('text/plain', content.text);
      e.preventDefault();
      if (e.type === 'cut') void deleteSpreadSelection();
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener(MENU_UNDO_REDO_EVENT, onMenuUndo);
    document.addEventListener('copy', onClipboard, true);
    document.addEventListener('cut', onClipboard, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener(MENU_UNDO_REDO_EVENT, onMenuUndo);
      document.removeEventListener('copy', onClipboard, true);
      document.removeEventListener('cut', onClipboard, true);
      setSpreadSelection(null);
    };
  }, [next, prev, runUndoRedoOnce, setOpenPanel]);

  const penOn = pen.tool !== 'off';
  useEffect(() => {
    if (penOn) {
      setSpreadSelection(null);
      return;
    }
    return installSpreadPointerSelection((el) => {
      for (const editor of liveEditors.current.values()) if (isLive(editor) && editor.view.dom === el) return editor;
      return null;
    });
  }, [penOn]);

  // ------------------------------------------------------------ wheel and swipe

  const onWheel = (e: ReactWheelEvent) => {
    const dir = wheelTurn(e.deltaX, e.deltaY, performance.now(), lastWheelTurn.current);
    if (!dir) return;
    lastWheelTurn.current = performance.now();
    if (dir === 'next') next();
    else prev();
  };
  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (penOn || swipe.current || isSwipeExempt(e.target as Element)) return;
    swipe.current = { id: e.pointerId, x: e.clientX, y: e.clientY };
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // A pointer that cannot be captured still ends its swipe here, as a rule.
    }
  };
  const onPointerUp = (e: ReactPointerEvent) => {
    const start = swipe.current;
    if (!start || start.id !== e.pointerId) return;
    swipe.current = null;
    const dir = swipeTurn(e.clientX - start.x, e.clientY - start.y);
    if (dir === 'next') next();
    else if (dir === 'prev') prev();
  };
  const onPointerCancel = (e: ReactPointerEvent) => {
    if (swipe.current?.id === e.pointerId) swipe.current = null;
  };

  // ------------------------------------------------------------ rendering

  if (!ready || !notebook || !pages) {
    return <div className="loading">Opening…</div>;
  }

  const count = pages.length;
  const left = pages[2 * spreadIndex];
  const right = pages[2 * spreadIndex + 1];
  const info = pageInfo(left?.pageNumber, right?.pageNumber, count, spreadIndex);

  // Both pages of the spread the flow carried text to: the facing page can take words back too.
  const carriedHere = !!focusRequest?.carried && (focusRequest.id === left?.id || focusRequest.id === right?.id);
  const editorFor = (page: Page | undefined, side: 'left' | 'right', facing: Page | undefined, dormant = false) =>
    page ? (
      <PageEditor
        key={page.id}
        page={page}
        side={side}
        notebook={notebook}
        facingPage={facing ?? null}
        layers={LIVE_PAGE_LAYERS}
        onOverflow={flow.receiveOverflow}
        onEditor={onEditor}
        getNext={nextPageOf}
        onBackAtStart={handleBackAtStart}
        autoFocus={focusRequest?.id === page.id}
        focusBlocks={focusRequest?.id === page.id ? focusRequest.blocks : undefined}
        focusPos={focusRequest?.id === page.id ? focusRequest.pos : undefined}
        focusEnd={focusRequest?.id === page.id ? focusRequest.end : undefined}
        focusBackspace={focusRequest?.id === page.id ? focusRequest.backspace : undefined}
        focusJoin={focusRequest?.id === page.id ? focusRequest.join : undefined}
        onAutoFocused={clearFocusRequest}
        pullOnMount={carriedHere}
        pushOnShow={flow.marks.has(page.id)}
        onPushedOnShow={pushedOnShow(page.id)}
        dormant={dormant}
      />
    ) : null;
  const still = (page: Page | undefined, side: 'left' | 'right') =>
    page ? <StaticPage key={page.id} page={page} side={side} notebook={notebook} /> : null;

  // Each half keeps its page editor first, so the editor built under the
  // leaf is the one that stays when the leaf lands.
  let halves: [ReactElement[], ReactElement[]];
  let leaf: ReactElement | null = null;
  if (turn) {
    const tLeft = pages[2 * turn.to];
    const tRight = pages[2 * turn.to + 1];
    const nextTurn = turn.dir === 'next';
    const cover = (page: Page | undefined, side: 'left' | 'right') => (
      <div key="cover" className="half-cover">
        {still(page, side)}
      </div>
    );
    const under = (page: Page | undefined, side: 'left' | 'right', facing: Page | undefined, shown: Page | undefined) =>
      present([dormantBuilt > (side === 'left' ? 0 : 1) ? editorFor(page, side, facing, true) : null, cover(shown, side)]);
    halves = nextTurn
      ? [under(tLeft, 'left', tRight, left), under(tRight, 'right', tLeft, tRight)]
      : [under(tLeft, 'left', tRight, tLeft), under(tRight, 'right', tLeft, right)];
    const front = nextTurn ? still(right, 'right') : still(left, 'left');
    const back = nextTurn ? still(tLeft, 'left') : still(tRight, 'right');
    leaf = (
      <div className={`flipper ${turn.dir}`} style={{ '--turn-ms': `${PAGE_TURN_MS}ms` } as CSSProperties}>
        <div className="face front">
          {front}
          <div className="turn-shade" />
        </div>
        <div className="face back">
          {back}
          <div className="turn-shade" />
        </div>
      </div>
    );
  } else {
    halves = [present([editorFor(left, 'left', right)]), present([editorFor(right, 'right', left)])];
  }

  const title = notebook.title;
  return (
    <main className="notebook-stage" data-theme={notebook.theme} data-pen={penOn ? 'true' : 'false'}>
      <TopBanner message={banner} onClose={() => setBanner(null)} />
      <header className="top-bar">
        <button type="button" className="link-btn" title={`Close “${title}”`} onClick={onClose}>
          {`← ${title}`}
        </button>
        <div className="toolbar-wrap">
          <Toolbar pages={pages} fallbackPage={left ?? null} />
        </div>
        <SaveStateLabel />
        <button type="button" className="icon-btn" title="Notebook menu" aria-label="Notebook menu" onClick={() => setOpenPanel('menu')}>
          ⋯
        </button>
      </header>
      <div
        className="spread-stage"
        ref={stageRef}
        onWheel={onWheel}
        onPointerDown={onPointerDown}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerCancel}
      >
        <div className="spread-box" style={{ width: BOOK_WIDTH * scale, height: BOOK_HEIGHT * scale }}>
          <div className="book" style={{ transform: `scale(${scale})` }}>
            <div className="book-edge" />
            <div className="spread">
              <div className="half left">{halves[0]}</div>
              <div className="half right">{halves[1]}</div>
              <div className="spine" />
              {leaf}
            </div>
            <button
              type="button"
              className="corner corner-left"
              title="Previous page"
              aria-label="Previous page"
              disabled={spreadIndex === 0}
              onClick={prev}
            />
            <button type="button" className="corner corner-right" title="Next page" aria-label="Next page" onClick={next} />
          </div>
        </div>
      </div>
      <nav className="bottom-bar" aria-label="Notebook navigation">
        <button type="button" className="nav-btn" title="Previous (←)" disabled={spreadIndex === 0} onClick={prev}>
          ← Previous
        </button>
        {PANEL_BUTTONS.map(([panel, label, tooltip]) => (
          <button
            key={panel}
            type="button"
            className="nav-btn"
            title={tooltip}
            disabled={!panelAvailable(panel)}
            onClick={() => setOpenPanel(panel)}
          >
            {label}
          </button>
        ))}
        <span className="page-info" title={info.title}>
          {info.text}
        </span>
        <button type="button" className="nav-btn" title="Next (→)" onClick={next}>
          Next →
        </button>
      </nav>
      {openPanel && panelAvailable(openPanel) && (
        <NotebookPanel
          panel={openPanel}
          notebook={notebook}
          pages={pages}
          leftPage={left}
          onGo={(n) => {
            goToPage(n);
            setOpenPanel(null);
          }}
          onClose={() => setOpenPanel(null)}
          onCloseNotebook={onClose}
          settlePages={flow.settlePages}
        />
      )}
    </main>
  );
}

const PANEL_BUTTONS: [PanelName, string, string | undefined][] = [
  ['contents', 'Contents', undefined],
  ['search', 'Search', 'Search (Ctrl/Cmd+F)'],
  ['bookmarks', 'Bookmarks', undefined],
  ['goto', 'Go To', undefined],
  ['print', 'Print / PDF', undefined],
];

/** Whether the panel's component is part of this build. */
function panelAvailable(panel: PanelName): boolean {
  return panel in PANELS;
}

interface PanelProps {
  panel: PanelName;
  notebook: Notebook;
  pages: Page[];
  leftPage: Page | undefined;
  onGo: (pageNumber: number) => void;
  onClose: () => void;
  onCloseNotebook: () => void;
  settlePages: (pageIds: readonly string[]) => Promise<Page[]>;
}

// The panels and dialogs opened over the view.
const PANELS: Partial<Record<PanelName, (props: PanelProps) => ReactElement>> = {
  contents: ({ pages, onGo, onClose }) => <ContentsPanel pages={pages} onGo={onGo} onClose={onClose} />,
  bookmarks: ({ pages, onGo, onClose }) => <BookmarksPanel pages={pages} onGo={onGo} onClose={onClose} />,
  search: ({ notebook, onGo, onClose }) => <SearchPanel notebookId={notebook.id} onGo={onGo} onClose={onClose} />,
  goto: ({ pages, onGo, onClose }) => <GoToPagePanel total={pages.length} onGo={onGo} onClose={onClose} />,
  print: (props) => <PrintPanel {...props} />,
  menu: ({ notebook, onClose, onCloseNotebook }) => (
    <NotebookMenu notebook={notebook} onClose={onClose} onCloseNotebook={onCloseNotebook} />
  ),
};

/** Print & Export over the view; its current page is the active page when it is one of this notebook's, else the left page. */
function PrintPanel({ notebook, pages, leftPage, onClose, settlePages }: PanelProps) {
  const { activePageId } = useApp();
  const active = pages.find((p) => p.id === activePageId) ?? leftPage;
  const Dialog = services.PrintExportPanel;
  return <Dialog notebook={notebook} pages={pages} currentPage={active?.pageNumber ?? 1} onClose={onClose} settlePages={settlePages} />;
}

function NotebookPanel(props: PanelProps) {
  const Panel = PANELS[props.panel];
  return Panel ? <Panel {...props} /> : null;
}

/** "Saving…" while a save is under way, else "Saved". */
function SaveStateLabel() {
  const saveState = useSaveState();
  return (
    <span className={`save-state ${saveState}`} aria-live="polite">
      {saveState === 'saving' ? 'Saving…' : 'Saved'}
    </span>
  );
}
