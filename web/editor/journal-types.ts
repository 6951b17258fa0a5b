/**
 * Shapes shared by the undo journal's core, its adapters and its callers.
 * Kept apart from the core so the store can import the record shapes
 * without pulling in the editor adapter.
 */
import type { PlacedImage, PlacedShape } from '../data/records';

/** The header fields of a page as the journal snapshots them. */
export interface PageMeta {
  date: string;
  title: string;
  tags: string[];
  showDate?: boolean;
  showTitle?: boolean;
  showTags?: boolean;
}

/** One page's placed objects at one moment. */
export interface ObjectsSnapshot {
  pageId: string;
  images: PlacedImage[];
  shapes: PlacedShape[];
}

/**
 * One undo step over placed objects. `before` is filled by the store just
 * before it writes; `after` by the journal when the step is undone.
 */
export interface ObjectsChange {
  before: ObjectsSnapshot[];
  after?: ObjectsSnapshot[];
}

export type EntryKind = 'text' | 'meta' | 'objects' | 'ink' | 'carry';

/**
 * A page's stored text just before and just after the text flow wrote
 * words carried onto it. `after` moves along with the flow's later changes
 * outside the history while the carry is the page's newest entry; `read`,
 * when set, gives its newest value, taken from the page's editor.
 */
export interface CarriedText {
  before: string;
  after: string;
  read?: () => string;
}

export interface JournalEntry {
  kind: EntryKind;
  seq: number;
  ref?: ObjectsChange;
  grp?: number;
  /** Set on 'carry' entries. */
  carry?: CarriedText;
}

export interface MetaUndoRecord {
  before: PageMeta;
  keys: string;
  /** Time in ms of the last edit merged into it; 0 when it never merges. */
  at: number;
  after?: PageMeta;
}

/** An unmounted editor's history: undo states, the shown one, redo states. */
export interface SavedHistory {
  docs: unknown[];
  cur: number;
}

/** Registered by a page's ink layer; each call restores one of its snapshots. */
export interface InkUndoController {
  undo(): boolean | Promise<boolean>;
  redo(): boolean | Promise<boolean>;
}

export interface PageJournal<E = unknown> {
  order: JournalEntry[];
  redo: JournalEntry[];
  textDepth: number;
  metaU: MetaUndoRecord[];
  metaR: MetaUndoRecord[];
  editor?: E;
  saved?: SavedHistory;
  ink?: InkUndoController;
}

export type StepDirection = 'undo' | 'redo';

export const MAX_JOURNAL_ENTRIES = 200;
export const MAX_SAVED_HISTORY_STATES = 60;
export const META_COALESCE_MS = 1200;
export const READY_CHECKS = 60;
export const READY_CHECK_MS = 50;
