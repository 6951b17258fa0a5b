/**
 * The one undo journal of the open notebook (see journal-core.ts for the
 * model). This module binds the core to the page editors (TipTap), the local
 * database, the clock and the window, and exports its operations.
 */
import type { Editor } from '@tiptap/core';
import { setUndoRecorder } from '../data/undo-recorder';
import { createJournalCore, type PageOpener } from './journal-core';
import { databasePagePort, pageMetaSnapshot } from './journal-pages';
import { tiptapEditorPort } from './journal-tiptap';
import type { PageMeta } from './journal-types';

export type {
  CarriedText,
  EntryKind,
  InkUndoController,
  JournalEntry,
  MetaUndoRecord,
  ObjectsChange,
  ObjectsSnapshot,
  PageJournal,
  PageMeta,
  SavedHistory,
  StepDirection,
} from './journal-types';
export { MAX_JOURNAL_ENTRIES, MAX_SAVED_HISTORY_STATES, META_COALESCE_MS } from './journal-types';
export type { PageOpener, PendingWrites } from './journal-core';
export { pageMetaSnapshot };

/** Window event sent after an undo or redo wrote a page's header fields. */
export const META_RESTORED_EVENT = 'vl-meta-restored';

/** Detail of "vl-meta-restored". */
export interface MetaRestoredDetail {
  pageId: string;
  snap: PageMeta;
}

const journal = createJournalCore<Editor>({
  editor: tiptapEditorPort,
  pages: databasePagePort(),
  now: () => Date.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  metaRestored(pageId, snap) {
    if (typeof window === 'undefined') return;
    window.dispatchEvent(new CustomEvent<MetaRestoredDetail>(META_RESTORED_EVENT, { detail: { pageId, snap } }));
  },
});

// The store reports header and object changes here before writing them.
setUndoRecorder({
  recordMetaChange: (page, keys, coalesce) => journal.recordMetaChange(page.id, pageMetaSnapshot(page), keys, coalesce),
  recordObjectsChange: (change) => journal.recordObjectsChange(change),
});

/**
 * Runs fn so the entries it records are one undo step; resolves to fn's
 * result. While fn waits, entries join only on `pages` and the pages fn has
 * already changed, so typing elsewhere stays a step of its own.
 */
export const withUndoGroup: <T>(fn: () => T | Promise<T>, pages?: readonly string[]) => Promise<T> = journal.withUndoGroup;
/** Sets (or clears with null) the function that shows a page before a step changes it. */
export const setPageOpener: (fn: PageOpener | null) => void = journal.setPageOpener;
/**
 * Registers a change that waits on a timer, to be written as its own step
 * before every undo or redo; returns the remover.
 */
export const addPendingWrites: (fn: import('./journal-core').PendingWrites) => () => void = journal.addPendingWrites;
/** Forgets every page's journal (the notebook closed) and closes the open group. */
export const clearJournal: () => void = journal.clearJournal;
/**
 * Records a header change of the page before it is written: `before` is the
 * stored header, `keys` the changed field names sorted and joined by ",";
 * with `coalesce`, edits of the same keys less than 1200 ms apart merge.
 */
export const recordMetaChange: (pageId: string, before: PageMeta, keys: string, coalesce?: boolean) => void = journal.recordMetaChange;
/** Records one objects step on every page of `change.before`, before the store writes it. */
export const recordObjectsChange: (change: import('./journal-types').ObjectsChange) => void = journal.recordObjectsChange;
/** Registers the ink layer of a page. */
export const attachInk = journal.attachInk;
/** Unregisters the ink layer (only if it is the registered one) and drops the page's ink steps. */
export const detachInk = journal.detachInk;
/** Records one ink step (a stroke or a clearing) of the page. */
export const recordInkStep = journal.recordInkStep;
/** Registers a page's mounted editor and replays its saved history. */
export const attachEditor: (pageId: string, editor: Editor) => void = journal.attachEditor;
/** Saves the history of a page's unmounting editor and unregisters it. */
export const detachEditor: (pageId: string, editor: Editor) => void = journal.detachEditor;
/** Matches the page's text entries to its editor's undo depth; call on every editor update. */
export const syncTextDepth: (pageId: string, editor: Editor) => void = journal.syncTextDepth;
/**
 * The group words pushed off `pageId` are carried in, asked right after the
 * push's cut; `newStep` says whether the cut started an editor step of its
 * own. Undefined when the page records no text steps.
 */
export const pushGroup: (pageId: string, newStep: boolean) => number | undefined = journal.pushGroup;
/** Runs fn, which carries words into the live editor of `pageId`, so that editor's new step joins group `grp`. */
export const carryInGroup: <T>(grp: number, pageId: string, fn: () => T) => T = journal.carryInGroup;
/** Records the flow's write of carried words onto the stored page, as a step of group `grp`. */
export const recordCarry: (pageId: string, before: string, after: string, grp: number) => void = journal.recordCarry;
/**
 * The flow changed the live page outside its history; `read` gives its text
 * now. A carry that is the page's newest entry moves along with it.
 */
export const followCarried: (pageId: string, read: () => string) => void = journal.followCarried;
/** The flow stored `html` in place of `expected` on the page outside the history; a newest carry moves along. */
export const followCarriedRecord: (pageId: string, expected: string, html: string) => void = journal.followCarriedRecord;
/** Undoes the notebook's newest change and its group; true when something was undone. */
export const journalUndo: () => Promise<boolean> = journal.journalUndo;
/** Redoes the newest undone change and its group; true when something was redone. */
export const journalRedo: () => Promise<boolean> = journal.journalRedo;
/** Undoes the newest change of `kind` on the given pages, with its group. */
export const journalUndoWithin = journal.journalUndoWithin;
/** True when any page has an entry to undo (or redo). */
export const journalCanStep = journal.journalCanStep;
/** The journal's version, raised on every change the interface shows. */
export const getJournalVersion: () => number = journal.getVersion;
/** Calls `listener` after every change of the journal; returns the unsubscriber. */
export const subscribeJournal: (listener: () => void) => () => void = journal.subscribe;
