// One page of an open notebook as the user edits it: ruled paper, the
// header rows, the page's own rich-text editor and the bookmark ribbon. The
// page saves its text at most 400 ms after a change (at once before a page
// turn and when it goes away), writes header edits as undoable header
// changes, and runs the text flow after every change so its text never
// passes the bottom of the writing area.
//
// Handlers of the editor are created once; they read the latest props and
// app state through refs, so they always act on the current page record.

import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { EditorContent, useEditor } from '@tiptap/react';
import { getHTMLFromFragment, type Editor } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { Selection } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { pageFieldVisible, shapesOf, type Notebook, type Page, type PageHeaderFields } from '../data/records';
import { setPageBookmarked, updatePageMeta } from '../data/store';
import { openExternalUrl } from '../shell/open-external';
import { useApp } from '../shell/useApp';
import { insertTypedText, placeCaret, settleEndOfPage } from './caret';
import { DateFields } from './DateFields';
import { pageDateValue } from './dates';
import { fixPictureOnPage } from './fix-picture';
import { isHistoryTransaction } from '@tiptap/pm/history';
import {
  META_RESTORED_EVENT,
  attachEditor,
  detachEditor,
  followCarried,
  followCarriedRecord,
  pushGroup,
  syncTextDepth,
  type MetaRestoredDetail,
} from './journal';
import { NOTEBOOK_FLUSH_EVENT } from './notebook-flush';
import { bodyMetrics, lineUnit, pageStyle } from './page-geometry';
import { pageExtensions } from './page-extensions';
import type { PageLayers } from './page-layers';
import { PaperLines } from './PaperLines';
import {
  CARRIED_OUTSIDE_META,
  NO_PULL_META,
  joinWithNext,
  pullBack,
  pushOverflow,
  type CarryUndo,
  type CutStep,
  type FlowContext,
  type NextPage,
} from './text-flow';
import { applyTypingStyle, rememberTypingStyle } from './typing-style';
import { endTypingHold, holdBackspace, holdText, isHoldingPage } from './typing-hold';
import { reportSaveError, useAutosave } from './useAutosave';

/** Window event asking the page `pageId` to join its following page into itself. */
export const JOIN_FROM_NEXT_EVENT = 'vl-join-from-next';
/** Window event asking the page `pageId` to push on what it cannot hold. */
export const PUSH_OVERFLOW_EVENT = 'vl-push-overflow';

/** Delay of the first pull after the editor exists, in ms. */
export const FIRST_PULL_MS = 600;
/** Delay of a requested join after autofocus, in ms. */
export const FOCUS_JOIN_MS = 120;
/** Most line units a title may take. */
const TITLE_MAX_LINES = 5;

export type BackKey = 'Backspace' | 'ArrowLeft' | 'ArrowUp';

export interface PageEditorProps {
  page: Page;
  side: 'left' | 'right';
  notebook: Notebook;
  facingPage?: Page | null;
  /** The object layers the notebook view draws on its pages. */
  layers: PageLayers;
  onOverflow: (
    page: Page,
    html: string,
    blockCount: number,
    caretMoved: boolean,
    caretFromEnd: number,
    pages: string[],
    undo: CarryUndo,
  ) => void;
  onEditor: (pageId: string, editor: Editor | null) => void;
  getNext: (page: Page) => NextPage | null;
  onBackAtStart?: (page: Page, key: BackKey) => void;
  autoFocus?: boolean;
  focusBlocks?: number;
  /**
   * Where the caret goes, as a document position, within the `focusBlocks`
   * first blocks: pushed text whose caret stood inside it, or that joined a
   * continuation, does not end where the caret belongs.
   */
  focusPos?: number;
  focusEnd?: boolean;
  focusBackspace?: boolean;
  focusJoin?: boolean;
  onAutoFocused?: () => void;
  /**
   * The flow carried text here while the page was not on show and the
   * caret stayed behind: once the page is laid out, what no longer fits
   * goes on to the next page. Told through `onPushedOnShow`.
   */
  pushOnShow?: boolean;
  onPushedOnShow?: () => void;
  /**
   * Read when the editor mounts (or wakes, when built dormant): the page
   * came on show with text the flow carried to it or to its facing page, so
   * its first pull runs once it is laid out (the next frame) rather than
   * FIRST_PULL_MS later.
   */
  pullOnMount?: boolean;
  /**
   * Built ahead, hidden and out of reach under the turning leaf: the editor
   * exists, but is not registered with the view, the flow or the journal,
   * takes no focus and starts no pull or push until this turns false. The
   * page that lands is then editable without building it at the landing.
   */
  dormant?: boolean;
}

const BACK_KEYS = new Set<string>(['Backspace', 'ArrowLeft', 'ArrowUp']);

function hasModifier(e: KeyboardEvent): boolean {
  return e.metaKey || e.ctrlKey || e.altKey || e.shiftKey;
}

/** The tags text as stored: split at every comma, each part trimmed, empty parts dropped. */
export function tagsFromText(text: string): string[] {
  return text
    .split(',')
    .map((t) => t.trim())
    .filter((t) => t !== '');
}

/** Lines a title of `scrollHeight` pixels takes, 1 … 5. */
export function titleLines(scrollHeight: number, unit: number): number {
  return Math.min(TITLE_MAX_LINES, Math.max(1, Math.ceil(scrollHeight / unit - 0.05)));
}

/** How undo sees the words pushed off page `pageId` by a cut that went into its history as `cut`. */
function carryUndoOf(pageId: string, cut: CutStep | undefined): CarryUndo {
  if (cut === 'outside') return { outsideHistory: true };
  if (cut === undefined) return {};
  return { grp: pushGroup(pageId, cut === 'own') };
}

/** The HTML of `doc` as the editor's own getHTML gives it; works on an editor already destroyed. */
function docHtml(doc: ProseMirrorNode | null, editor: Editor): string {
  return doc ? getHTMLFromFragment(doc.content, editor.schema) : '';
}

/**
 * One page of the spread on show, with its live editor. It draws again only
 * when one of its props changes, not for every save elsewhere in the notebook.
 */
export const PageEditor = memo(function PageEditor(props: PageEditorProps) {
  const { page, side, notebook, autoFocus, dormant = false } = props;
  const { WrapFloats, ShapeLayer, ImageLayer, InkLayer } = props.layers;
  const app = useApp();
  const unit = lineUnit(notebook);

  const latest = useRef(props);
  latest.current = props;
  const dormantRef = useRef(dormant);
  dormantRef.current = dormant;
  const appRef = useRef(app);
  appRef.current = app;
  const unitRef = useRef(unit);
  unitRef.current = unit;
  const pulling = useRef(false);
  /** The page just took the focus and its caret has not moved since. */
  const justFocused = useRef(false);
  const lastSize = useRef(0);
  const seen = useRef(page.updatedAt);
  /** The document at the last update, for the last save of an editor already destroyed. */
  const lastDoc = useRef<ProseMirrorNode | null>(null);
  /** The page's newest change of its text was an undo or redo, or words carried in outside the history. */
  const lastChangeOutside = useRef(false);

  const [title, setTitle] = useState(page.title ?? '');
  const [date, setDate] = useState(page.date ?? '');
  const [tags, setTags] = useState((page.tags ?? []).join(', '));
  const [wrapTop, setWrapTop] = useState(() => bodyMetrics(unit).top);

  const pageId = page.id;
  const autosave = useAutosave(pageId, app.trackSave);

  const bodyRef = useRef<HTMLDivElement>(null);
  const wrapRef = useRef<HTMLDivElement>(null);
  const titleRef = useRef<HTMLTextAreaElement>(null);

  const flow = useMemo<FlowContext>(
    () => ({
      page: () => latest.current.page,
      unit: () => unitRef.current,
      getNext: () => latest.current.getNext(latest.current.page),
      onOverflow: (p, html, blocks, moved, fromEnd, pages, cut) =>
        latest.current.onOverflow(p, html, blocks, moved, fromEnd, pages, carryUndoOf(pageId, cut)),
      overflowFromOutside: () => lastChangeOutside.current,
      pulledFrom: (id, expected, html) => followCarriedRecord(id, expected, html),
      trackSave: (promise) => appRef.current.trackSave(promise),
      pulling,
      onWriteError: (err) => reportSaveError(latest.current.getNext(latest.current.page)?.page.id ?? pageId, err),
    }),
    [pageId],
  );

  const editor = useEditor(
    {
      immediatelyRender: true,
      shouldRerenderOnTransaction: false,
      // Its base rules are in the stylesheet (editor-engine.css).
      injectCSS: false,
      content: page.contentHTML ?? '',
      extensions: pageExtensions({
        unit: () => unitRef.current,
        onFix: (request) =>
          void fixPictureOnPage(request, {
            pageId,
            trackSave: (promise) => appRef.current.trackSave(promise),
            cancelPendingSave: () => autosave.cancel(),
            saveTextLater: () =>
              autosave.schedule(() => (request.editor.isDestroyed ? docHtml(lastDoc.current, request.editor) : request.editor.getHTML())),
          }),
      }),
      editorProps: {
        attributes: () => ({ 'aria-label': `Page ${latest.current.page.pageNumber} text`, spellcheck: 'true' }),
        handleTextInput: (_view, _from, _to, text) => {
          if (!isHoldingPage(pageId)) return false;
          holdText(text);
          return true;
        },
        handleKeyDown: (view, event) => handleKey(view, event),
        handleDOMEvents: {
          click: (view, event) => {
            const link = (event.target as Element | null)?.closest?.('a[href]');
            if (!link || !view.dom.contains(link) || !(event.ctrlKey || event.metaKey)) return false;
            event.preventDefault();
            void openExternalUrl(link.getAttribute('href') ?? '');
            return true;
          },
        },
      },
      onFocus: ({ editor: ed }) => {
        appRef.current.setActiveEditor(ed);
        appRef.current.setActivePageId(pageId);
        applyTypingStyle(ed, appRef.current.typingStyle.current);
        justFocused.current = true;
      },
      onSelectionUpdate: ({ editor: ed, transaction }) => {
        // prosemirror-view 1.44: a click focuses the page before it moves the caret, and that move
        // drops the stored marks the focus just set; the caret the click puts in an empty line takes them again.
        const first = justFocused.current;
        justFocused.current = false;
        if (first && transaction.getMeta('pointer')) applyTypingStyle(ed, appRef.current.typingStyle.current);
        rememberTypingStyle(ed, appRef.current.typingStyle);
      },
      onUpdate: ({ editor: ed, transaction }) => {
        // A dormant editor writes nothing: the flow may be writing its page's record meanwhile.
        if (dormantRef.current) return;
        const history = isHistoryTransaction(transaction);
        if (history || transaction.getMeta(CARRIED_OUTSIDE_META)) lastChangeOutside.current = true;
        else if (transaction.getMeta('addToHistory') !== false) lastChangeOutside.current = false;
        if (!history && transaction.getMeta('addToHistory') === false) {
          // Read only if a step needs it: a pull changes the page many times as it measures.
          const doc = ed.state.doc;
          followCarried(pageId, () => docHtml(doc, ed));
        }
        syncTextDepth(pageId, ed);
        const size = ed.state.doc.content.size;
        if (size < lastSize.current && !pulling.current && !transaction.getMeta(NO_PULL_META)) {
          requestAnimationFrame(() => pullBack(ed, flow));
        }
        lastSize.current = size;
        lastDoc.current = ed.state.doc;
        // Serialised when the save runs, not on every key.
        autosave.schedule(() => (ed.isDestroyed ? docHtml(lastDoc.current, ed) : ed.getHTML()));
        requestAnimationFrame(() => pushOverflow(ed, flow));
      },
    },
    [pageId],
  );

  function handleKey(view: EditorView, event: KeyboardEvent): boolean {
    const holding = isHoldingPage(pageId);
    const composing = event.isComposing || view.composing;
    if (holding && event.key === 'Enter' && !hasModifier(event) && !composing) {
      event.preventDefault();
      holdText('\n');
      return true;
    }
    const onBack = latest.current.onBackAtStart;
    if (BACK_KEYS.has(event.key) && !hasModifier(event) && !composing && onBack) {
      const { selection, doc } = view.state;
      if (selection.empty && selection.from === Selection.atStart(doc).from) {
        event.preventDefault();
        onBack(latest.current.page, event.key as BackKey);
        return true;
      }
    }
    if (holding && (event.key === 'Backspace' || event.key === 'Enter')) {
      event.preventDefault();
      if (event.key === 'Backspace') holdBackspace();
      else holdText('\n');
      return true;
    }
    return false;
  }

  // Taking in a newer stored version, only while nothing of ours is waiting and the page is not being written on.
  useEffect(() => {
    if (!editor || editor.isDestroyed) return;
    if (!(page.updatedAt > seen.current)) return;
    if (autosave.isPending() || document.activeElement === editor.view.dom) return;
    const stored = page.contentHTML ?? '';
    if (stored !== editor.getHTML()) editor.commands.setContent(stored, { emitUpdate: false });
    seen.current = page.updatedAt;
  }, [editor, page.contentHTML, page.updatedAt, autosave]);

  // Autofocus, served once per request: the view clears `autoFocus` once served, and may ask
  // the same mounted page again later (a second queued overflow for it).
  const focusServed = useRef(false);
  useEffect(() => {
    if (!autoFocus) focusServed.current = false;
    if (!editor || !autoFocus || dormant || focusServed.current) return;
    focusServed.current = true;
    const p = latest.current;
    const doc = editor.state.doc;
    const k = Math.max(1, Math.min(p.focusBlocks ?? 1, doc.childCount));
    let s = 0;
    for (let i = 0; i < k; i++) s += doc.child(i).nodeSize;
    if (p.focusEnd) {
      if (p.focusJoin) setTimeout(() => joinWithNext(editor, flow), FOCUS_JOIN_MS);
      else settleEndOfPage(editor, unitRef.current, !!p.focusBackspace);
    } else {
      // Never past those blocks: a stored page can have lost the blanks that ended them.
      placeCaret(editor, Math.max(1, Math.min(p.focusPos ?? s - 1, s - 1)));
      // The flow asks this for a page it carried text to while the page was
      // not on show: that text can be more than the page holds, and once laid
      // out the rest goes on, or it would stay hidden below the bottom. Only
      // here: a page merely opened keeps what it stores until its text changes,
      // or a notebook stored with other fonts would turn through itself.
      requestAnimationFrame(() => pushOverflow(editor, flow));
    }
    applyTypingStyle(editor, appRef.current.typingStyle.current);
    const held = endTypingHold();
    if (held !== '') insertTypedText(editor, held);
    p.onAutoFocused?.();
  }, [editor, autoFocus, dormant, flow]);

  // The editor's life: registration, window events, the first pull, and the last save when it goes.
  // A dormant editor has none of it yet.
  useEffect(() => {
    if (!editor || dormant) return;
    latest.current.onEditor(pageId, editor);
    const onFlush = () => {
      if (!editor.isDestroyed) autosave.flush(editor.getHTML());
    };
    const onMetaRestored = (e: Event) => {
      const detail = (e as CustomEvent<MetaRestoredDetail>).detail;
      if (!detail || detail.pageId !== pageId) return;
      setTitle(detail.snap.title ?? '');
      setDate(detail.snap.date ?? '');
      setTags((detail.snap.tags ?? []).join(', '));
    };
    const onJoin = (e: Event) => {
      const detail = (e as CustomEvent<{ pageId: string }>).detail;
      if (detail?.pageId === pageId) joinWithNext(editor, flow);
    };
    window.addEventListener(NOTEBOOK_FLUSH_EVENT, onFlush);
    window.addEventListener(META_RESTORED_EVENT, onMetaRestored);
    attachEditor(pageId, editor);
    lastSize.current = editor.state.doc.content.size;
    // The page is laid out by the next frame; a page gone by then keeps its mark.
    let pushFrame = 0;
    const pushSoon = (done?: () => void) => {
      cancelAnimationFrame(pushFrame);
      pushFrame = requestAnimationFrame(() => {
        if (editor.isDestroyed) return;
        pushOverflow(editor, flow);
        done?.();
      });
    };
    if (latest.current.pushOnShow) pushSoon(() => latest.current.onPushedOnShow?.());
    const onPush = (e: Event) => {
      if ((e as CustomEvent<{ pageId: string }>).detail?.pageId === pageId) pushSoon();
    };
    window.addEventListener(PUSH_OVERFLOW_EVENT, onPush);
    // The wrap says when the first pull has run: whatever it moved has been dispatched by then, and
    // so handed to this page's save and the next page's. Outside the editor's own element, so no
    // DOM observer reads the mark as an edit.
    const wrap = wrapRef.current;
    delete wrap?.dataset.firstPull;
    let gone = false;
    const pullFirst = () => {
      if (gone || editor.isDestroyed) return;
      pullBack(editor, flow);
      if (wrap) wrap.dataset.firstPull = 'done';
    };
    // Measured while a face is still loading, the page would be laid out in its stand-in: words
    // that fit there can lie below the foot once the face is in, where nothing shows them until
    // the page is edited again.
    const pullWhenFaces = () => {
      const fonts = typeof document !== 'undefined' ? document.fonts : undefined;
      if (fonts?.status === 'loading') void fonts.ready.then(pullFirst);
      else pullFirst();
    };
    // A page merely opened keeps the pause; one the flow turned to waits only for its layout and faces.
    const firstPullFrame = latest.current.pullOnMount ? requestAnimationFrame(pullWhenFaces) : 0;
    const firstPull = latest.current.pullOnMount ? undefined : setTimeout(pullWhenFaces, FIRST_PULL_MS);
    window.addEventListener(JOIN_FROM_NEXT_EVENT, onJoin);
    lastDoc.current = editor.state.doc;
    return () => {
      latest.current.onEditor(pageId, null);
      window.removeEventListener(NOTEBOOK_FLUSH_EVENT, onFlush);
      window.removeEventListener(META_RESTORED_EVENT, onMetaRestored);
      window.removeEventListener(JOIN_FROM_NEXT_EVENT, onJoin);
      window.removeEventListener(PUSH_OVERFLOW_EVENT, onPush);
      cancelAnimationFrame(pushFrame);
      autosave.flushOnLeave(editor.isDestroyed ? docHtml(lastDoc.current, editor) : editor.getHTML());
      clearTimeout(firstPull);
      cancelAnimationFrame(firstPullFrame);
      gone = true;
      detachEditor(pageId, editor);
    };
  }, [editor, dormant, pageId, flow, autosave]);

  // The aria label names the page number, which can change while the page is shown.
  useEffect(() => {
    if (editor && !editor.isDestroyed) editor.view.setProps({});
  }, [editor, page.pageNumber]);

  const showDate = pageFieldVisible.date(page);
  const showTitle = pageFieldVisible.title(page);
  const showTags = pageFieldVisible.tags(page);

  // A row hidden from elsewhere whose stored value is empty shows no stale text when it comes back.
  useEffect(() => {
    if (!showDate && (page.date ?? '') === '') setDate((d) => (d === '' ? d : ''));
    if (!showTitle && (page.title ?? '') === '') setTitle((t) => (t === '' ? t : ''));
    if (!showTags && (page.tags ?? []).length === 0) setTags((t) => (t === '' ? t : ''));
  }, [showDate, showTitle, showTags]); // eslint-disable-line react-hooks/exhaustive-deps

  // The title's height on the line grid. Measuring it sets the height to 0
  // and reads it back, a layout of the whole page each time, so it runs when
  // what the height follows changes (the text, the line unit, the row's
  // width, a face that finished loading), not on every render: the page
  // renders again for every save of any page.
  const fitTitle = useCallback(() => {
    const ta = titleRef.current;
    if (!ta) return;
    ta.style.height = '0px';
    ta.style.height = `${titleLines(ta.scrollHeight, unitRef.current) * unitRef.current}px`;
  }, []);
  // The top of the editor wrap follows the header rows above it. Reading it
  // lays the page out, so it is read when those rows can have changed, not
  // on every render.
  const measureWrapTop = useCallback(() => {
    const wrap = wrapRef.current;
    if (wrap) setWrapTop(bodyMetrics(unitRef.current).top + wrap.offsetTop);
  }, []);
  useLayoutEffect(() => {
    fitTitle();
    measureWrapTop();
  }, [fitTitle, measureWrapTop, title, unit, showTitle, showDate, notebook.marginInset]);
  useEffect(() => {
    const fonts = typeof document !== 'undefined' ? document.fonts : undefined;
    if (!fonts?.addEventListener) return;
    const refit = () => {
      fitTitle();
      measureWrapTop();
    };
    fonts.addEventListener('loadingdone', refit);
    return () => fonts.removeEventListener('loadingdone', refit);
  }, [fitTitle, measureWrapTop]);

  // Nothing in the page body ever stays scrolled.
  useEffect(() => {
    const els = ([wrapRef.current, bodyRef.current, titleRef.current] as (HTMLElement | null)[]).filter(
      (el): el is HTMLElement => el !== null,
    );
    const pin = (e: Event) => {
      const el = e.currentTarget as HTMLElement;
      if (el.scrollTop !== 0) el.scrollTop = 0;
    };
    for (const el of els) el.addEventListener('scroll', pin);
    return () => {
      for (const el of els) el.removeEventListener('scroll', pin);
    };
  }, [showTitle]);

  const writeMeta = useCallback(
    (changes: Partial<PageHeaderFields>, coalesce: boolean) => {
      appRef.current.trackSave(updatePageMeta(pageId, changes, coalesce)).catch((err: unknown) => reportSaveError(pageId, err));
    },
    [pageId],
  );

  const toggleBookmark = () => {
    appRef.current
      .trackSave(setPageBookmarked(pageId, !latest.current.page.bookmarked))
      .catch((err: unknown) => reportSaveError(pageId, err));
  };

  const active = app.activePageId === pageId;
  const bodyClasses = ['page-body', app.pen.tool !== 'off' ? 'pen-on' : '', showTags ? 'has-tags' : ''].filter(Boolean).join(' ');

  return (
    <div
      className={['page', side, active ? 'active' : '', dormant ? 'dormant' : ''].filter(Boolean).join(' ')}
      data-page-id={pageId}
      inert={dormant}
      style={pageStyle(notebook) as CSSProperties}
      onPointerDown={() => app.setActivePageId(pageId)}
    >
      <PaperLines unit={unit} show={notebook.showRuledLines ?? true} />
      <div className={bodyClasses} ref={bodyRef}>
        {showDate && (
          <div className="page-meta-row date-row">
            <DateFields
              value={pageDateValue(date)}
              ariaLabel="Entry date"
              onChange={(value) => {
                setDate(value);
                writeMeta({ date: value }, true);
              }}
            />
            <RemoveRowButton
              what="date"
              onClick={() => {
                setDate('');
                writeMeta({ showDate: false, date: '' }, false);
              }}
            />
          </div>
        )}
        {showTitle && (
          <div className="page-meta-row title-row">
            <textarea
              ref={titleRef}
              className="page-title-input"
              aria-label="Entry title"
              placeholder="Title"
              maxLength={150}
              rows={1}
              value={title}
              onKeyDown={(e) => {
                if (e.key === 'Enter') e.preventDefault();
              }}
              onChange={(e) => {
                const value = e.target.value.replace(/[\r\n]+/g, ' ');
                setTitle(value);
                writeMeta({ title: value }, true);
              }}
            />
            <RemoveRowButton
              what="title"
              onClick={() => {
                setTitle('');
                writeMeta({ showTitle: false, title: '' }, false);
              }}
            />
          </div>
        )}
        <div className="editor-wrap" ref={wrapRef}>
          <WrapFloats shapes={shapesOf(page)} wrapTop={wrapTop} />
          <EditorContent editor={editor} className="tiptap-content" />
        </div>
      </div>
      <ShapeLayer page={page} facingPage={props.facingPage} interactive={app.pen.tool === 'off'} />
      <ImageLayer page={page} facingPage={props.facingPage} interactive={app.pen.tool === 'off'} />
      <InkLayer page={page} />
      {showTags && (
        <div className="page-tags-row">
          <input
            className="page-tags"
            aria-label="Tags"
            placeholder="tags, separated, by commas"
            maxLength={60}
            value={tags}
            onChange={(e) => {
              setTags(e.target.value);
              writeMeta({ tags: tagsFromText(e.target.value) }, true);
            }}
          />
          <RemoveRowButton
            what="tags"
            onClick={() => {
              setTags('');
              writeMeta({ showTags: false, tags: [] }, false);
            }}
          />
        </div>
      )}
      <div className="page-number">{page.pageNumber}</div>
      <button
        type="button"
        className={page.bookmarked ? 'ribbon-btn on' : 'ribbon-btn'}
        title={page.bookmarked ? 'Remove bookmark' : 'Bookmark this page'}
        aria-label="Toggle bookmark"
        aria-pressed={page.bookmarked}
        onClick={toggleBookmark}
      />
      <div className="page-shade" />
    </div>
  );
});

/** The × that hides a header row and clears its field. */
function RemoveRowButton({ what, onClick }: { what: string; onClick: () => void }) {
  return (
    <button type="button" className="meta-x" title={`Remove the ${what}`} aria-label={`Remove ${what}`} onClick={onClick}>
      ×
    </button>
  );
}
