/**
 * The undo journal of an open notebook, as a core over injected ports.
 *
 * Every page has an undo list (`order`) and a redo list; entries on all pages
 * draw their sequence numbers from one counter, so the newest change of the
 * whole notebook is simply the entry with the greatest number. Text is not
 * copied here: a page's editor keeps its own history and the journal keeps
 * one "text" entry per editor step, so undoing a text entry means one undo
 * step of that editor. Header and object changes carry their snapshots; ink
 * steps are held by the page's ink layer and driven through its controller.
 *
 * Text the flow pushes off a page is written onto the following pages, into
 * their records or their editors. Those writes are no step of their own: a
 * "carry" entry on each page written holds its text before and after, in
 * the group of the change that pushed (see `pushGroup`), so one undo takes
 * the cause, the cut and every copy of the carried words back together.
 * Undoing a carry writes the page's old text back only while the page still
 * holds what the carry left there; a page changed since keeps its words.
 *
 * The core knows nothing of TipTap, Dexie or the window: the editor port
 * runs history commands, the page port reads and writes page records, and
 * the clock and sleep are passed in so the whole model runs in tests.
 */
import {
  MAX_JOURNAL_ENTRIES,
  MAX_SAVED_HISTORY_STATES,
  META_COALESCE_MS,
  READY_CHECK_MS,
  READY_CHECKS,
  type EntryKind,
  type InkUndoController,
  type JournalEntry,
  type MetaUndoRecord,
  type ObjectsChange,
  type ObjectsSnapshot,
  type CarriedText,
  type PageJournal,
  type PageMeta,
  type SavedHistory,
  type StepDirection,
} from './journal-types';

/** History operations on one live page editor. */
export interface JournalEditorPort<E> {
  undoDepth(editor: E): number;
  redoDepth(editor: E): number;
  /** Ends the editor's current history step without changing the document. */
  closeStep(editor: E): void;
  /** Runs one undo or redo of the editor, as a normal (update-raising) change. */
  step(editor: E, direction: StepDirection): void;
  /** The editor's history as whole documents, at most `max` each way; null when empty or on failure. */
  capture(editor: E, max: number): SavedHistory | null;
  /**
   * Rebuilds a saved history in the editor without raising update events;
   * true only when it was tried and the editor shows `docs[cur]` afterwards.
   */
  replay(editor: E, saved: SavedHistory): boolean;
  /**
   * Replaces the editor's text by `html`, outside its history, when it
   * shows `expected` (both as read from stored HTML); false when it does not.
   */
  replaceTextIf(editor: E, expected: string, html: string): boolean;
  /** Whether two stored texts read as the same document in the editor's schema. */
  sameText(editor: E, a: string, b: string): boolean;
  /** Whether a page storing `html` reads, in the editor's schema, as the shown document of `saved`. */
  showsSaved(editor: E, saved: SavedHistory, html: string): boolean;
  /**
   * Routes undo and redo that reach the editor by other paths (the
   * `beforeinput` history events) to `onStep`; returns the remover.
   */
  routeHistoryInput(editor: E, onStep: (direction: StepDirection) => void): () => void;
}

/** Page record access; writes set `updatedAt` to `now`. */
export interface JournalPagePort {
  /** The page's header fields as stored, or undefined when the page is gone. */
  readMeta(pageId: string): Promise<PageMeta | undefined>;
  /** The page's stored text ("" when it has none), or undefined when the page is gone. */
  readText(pageId: string): Promise<string | undefined>;
  /** Sets the six header fields (absent flags are removed from the record). */
  writeMeta(pageId: string, snap: PageMeta, now: number): Promise<void>;
  /** The current objects of those of the pages that still exist. */
  readObjects(pageIds: string[]): Promise<ObjectsSnapshot[]>;
  /** Writes every listed page's objects at once. */
  writeObjects(snaps: ObjectsSnapshot[], now: number): Promise<void>;
  /**
   * Stores `html` as the page's text, in one transaction, only while
   * `accepts` holds of its stored text; false (nothing written) otherwise
   * or when the page is gone.
   */
  replaceTextIf(pageId: string, accepts: (stored: string) => boolean, html: string, now: number): Promise<boolean>;
}

export interface JournalPorts<E> {
  editor: JournalEditorPort<E>;
  pages: JournalPagePort;
  /** Milliseconds since the epoch. */
  now(): number;
  sleep(ms: number): Promise<void>;
  /** Tells the page's header fields that an undo or redo wrote them. */
  metaRestored(pageId: string, snap: PageMeta): void;
}

export type PageOpener = (pageId: string) => Promise<unknown> | unknown;

/**
 * Writes at once a change that still waits on a timer (a sticky note's
 * typing), resolving when it is recorded and stored; undefined when none waits.
 */
export type PendingWrites = () => Promise<unknown> | undefined;

interface Gathered {
  pageId: string;
  journal: PageJournal<unknown>;
  entry: JournalEntry;
}

interface UndoGroup {
  id: number;
  /** Pages named by the group or written by its running code. */
  pages: Set<string>;
}

/** Builds one journal with its own state over the given ports. */
export function createJournalCore<E>(ports: JournalPorts<E>) {
  type PJ = PageJournal<E>;
  let journals = new Map<string, PJ>();
  let seq = 0;
  let groupCounter = 0;
  // The group whose own code is running right now (synchronously), and the
  // groups still waiting on something with the pages each one covers.
  let runningGroup: UndoGroup | undefined;
  const waitingGroups = new Set<UndoGroup>();
  let opener: PageOpener | null = null;
  const pendingWrites = new Set<PendingWrites>();
  let version = 0;
  const listeners = new Set<() => void>();
  let applyingText = false;
  let applyingCarry = false;
  // Removers of the history-input routes of attached editors.
  const routes = new Map<E, () => void>();

  function journalOf(pageId: string): PJ {
    let j = journals.get(pageId);
    if (!j) {
      j = { order: [], redo: [], textDepth: 0, metaU: [], metaR: [] };
      journals.set(pageId, j);
    }
    return j;
  }

  function notify(): void {
    version += 1;
    for (const l of [...listeners]) l();
  }

  function newEntry(kind: EntryKind, ref?: ObjectsChange, grp?: number, carry?: CarriedText): JournalEntry {
    const e: JournalEntry = { kind, seq: ++seq };
    if (ref) e.ref = ref;
    if (grp !== undefined) e.grp = grp;
    if (carry) e.carry = carry;
    return e;
  }

  function pushOrder(j: PJ, e: JournalEntry): void {
    j.order.push(e);
    if (j.order.length > MAX_JOURNAL_ENTRIES) j.order.splice(0, j.order.length - MAX_JOURNAL_ENTRIES);
  }

  /**
   * A new change on `pageId` discards the page's redo steps. Redo entries of
   * other pages whose objects change also covers this page go with them:
   * redoing one would write this page's objects as they were before the new
   * change and so silently undo it.
   */
  function dropRedo(pageId: string, j: PJ): void {
    for (const [otherId, other] of journals) {
      if (otherId === pageId || other.redo.length === 0) continue;
      const kept = other.redo.filter((e) => !(e.kind === 'objects' && e.ref?.before.some((b) => b.pageId === pageId)));
      if (kept.length !== other.redo.length) other.redo = kept;
    }
    j.redo = [];
    j.metaR = [];
  }

  function recordEntry(pageId: string, kind: EntryKind, ref?: ObjectsChange): void {
    const j = journalOf(pageId);
    if (j.editor !== undefined) ports.editor.closeStep(j.editor);
    pushOrder(j, newEntry(kind, ref, groupFor(pageId)));
    dropRedo(pageId, j);
  }

  function removeTextEntries(list: JournalEntry[], count: number, fromFront: boolean): JournalEntry[] {
    if (count <= 0) return list;
    let left = count;
    if (fromFront) {
      return list.filter((e) => !(e.kind === 'text' && left-- > 0));
    }
    const keep: JournalEntry[] = [];
    for (let i = list.length - 1; i >= 0; i--) {
      const e = list[i];
      if (e.kind === 'text' && left > 0) left -= 1;
      else keep.push(e);
    }
    return keep.reverse();
  }

  function countText(list: JournalEntry[]): number {
    return list.reduce((n, e) => n + (e.kind === 'text' ? 1 : 0), 0);
  }

  // ---- recording -------------------------------------------------------

  function recordMetaChange(pageId: string, before: PageMeta, keys: string, coalesce = false): void {
    const j = journalOf(pageId);
    const now = ports.now();
    const last = j.metaU[j.metaU.length - 1];
    const newest = j.order[j.order.length - 1];
    if (
      coalesce &&
      last !== undefined &&
      newest?.kind === 'meta' &&
      last.keys === keys &&
      last.at !== 0 &&
      now - last.at < META_COALESCE_MS
    ) {
      last.at = now;
      dropRedo(pageId, j);
      notify();
      return;
    }
    j.metaU.push({ before, keys, at: coalesce ? now : 0 });
    if (j.metaU.length > MAX_JOURNAL_ENTRIES) j.metaU.splice(0, j.metaU.length - MAX_JOURNAL_ENTRIES);
    recordEntry(pageId, 'meta');
    notify();
  }

  function recordObjectsChange(change: ObjectsChange): void {
    for (const b of change.before) recordEntry(b.pageId, 'objects', change);
    notify();
  }

  function recordInkStep(pageId: string): void {
    recordEntry(pageId, 'ink');
    notify();
  }

  function attachInk(pageId: string, controller: InkUndoController): void {
    journalOf(pageId).ink = controller;
  }

  function detachInk(pageId: string, controller: InkUndoController): void {
    const j = journalOf(pageId);
    if (j.ink !== controller) return;
    j.ink = undefined;
    j.order = j.order.filter((e) => e.kind !== 'ink');
    j.redo = j.redo.filter((e) => e.kind !== 'ink');
    notify();
  }

  function syncTextDepth(pageId: string, editor: E): void {
    const j = journalOf(pageId);
    const d = ports.editor.undoDepth(editor);
    if (applyingText) {
      j.textDepth = d;
      return;
    }
    if (d > j.textDepth) {
      const grp = groupFor(pageId);
      for (let i = j.textDepth; i < d; i++) j.order.push(newEntry('text', undefined, grp));
      if (j.order.length > MAX_JOURNAL_ENTRIES) j.order.splice(0, j.order.length - MAX_JOURNAL_ENTRIES);
      dropRedo(pageId, j);
    } else if (d < j.textDepth) {
      j.order = removeTextEntries(j.order, j.textDepth - d, true);
    } else {
      // Typing within one undo step changes nothing the interface shows.
      return;
    }
    j.textDepth = d;
    notify();
  }

  // ---- editors -----------------------------------------------------------

  function unroute(editor: E): void {
    const remove = routes.get(editor);
    if (remove) {
      routes.delete(editor);
      remove();
    }
  }

  function attachEditor(pageId: string, editor: E): void {
    const j = journalOf(pageId);
    if (j.editor !== undefined && j.editor !== editor) unroute(j.editor);
    j.editor = editor;
    if (!routes.has(editor)) {
      routes.set(
        editor,
        ports.editor.routeHistoryInput(editor, (direction) => {
          // Nothing is shown to the user: a step that cannot write simply did not happen.
          stepJournal(direction).catch((err: unknown) => console.error(err));
        }),
      );
    }
    const saved = j.saved;
    j.saved = undefined;
    let replayed = false;
    if (saved && saved.docs.length >= 2) {
      try {
        replayed = ports.editor.replay(editor, saved);
      } catch {
        replayed = false;
      }
    }
    if (replayed) {
      // The replayed newest step is no change being typed: what comes next starts a step of its own.
      ports.editor.closeStep(editor);
      j.order = removeTextEntries(j.order, countText(j.order) - ports.editor.undoDepth(editor), true);
      j.redo = removeTextEntries(j.redo, countText(j.redo) - ports.editor.redoDepth(editor), true);
    } else {
      j.order = j.order.filter((e) => e.kind !== 'text');
      j.redo = j.redo.filter((e) => e.kind !== 'text');
    }
    j.textDepth = ports.editor.undoDepth(editor);
    notify();
  }

  function detachEditor(pageId: string, editor: E): void {
    const j = journals.get(pageId);
    if (!j || j.editor !== editor) return;
    unroute(editor);
    let saved: SavedHistory | null = null;
    try {
      saved = ports.editor.capture(editor, MAX_SAVED_HISTORY_STATES);
    } catch {
      saved = null;
    }
    j.saved = saved ?? undefined;
    j.editor = undefined;
    j.textDepth = 0;
    if (!saved) {
      j.order = j.order.filter((e) => e.kind !== 'text');
      j.redo = j.redo.filter((e) => e.kind !== 'text');
    }
    notify();
  }

  // ---- text carried by the flow --------------------------------------------

  function newestEntry(list: JournalEntry[], skip?: JournalEntry, kind?: EntryKind): JournalEntry | undefined {
    for (let i = list.length - 1; i >= 0; i--) {
      const e = list[i];
      if (e !== skip && (!kind || e.kind === kind)) return e;
    }
    return undefined;
  }

  /**
   * The group that words pushed off `pageId` just now are carried in, called
   * right after the push's cut reached the page's editor; undefined when the
   * page records no text steps (nothing to join). When the cut joined the
   * editor's newest step (`newStep` false) that step's entry caused it. When
   * the cut started a step of its own, the page's newest change before it
   * did: words carried onto the page while it was not on show, or a change
   * of its objects or header that took room. The cut's entry joins it.
   */
  function pushGroup(pageId: string, newStep: boolean): number | undefined {
    const j = journals.get(pageId);
    if (!j || j.editor === undefined) return undefined;
    const cut = newestEntry(j.order, undefined, 'text');
    if (!cut) return undefined;
    const cause = newStep ? (newestEntry(j.order, cut) ?? cut) : cut;
    cause.grp ??= ++groupCounter;
    cut.grp = cause.grp;
    return cause.grp;
  }

  /**
   * Runs fn, which carries words into the live editor of `pageId`, so the
   * editor's step it makes joins group `grp`; the editor's step being typed
   * is closed first so the carried words are a step of their own.
   */
  function carryInGroup<T>(grp: number, pageId: string, fn: () => T): T {
    const editor = journals.get(pageId)?.editor;
    if (editor !== undefined) ports.editor.closeStep(editor);
    const outer = runningGroup;
    runningGroup = { id: grp, pages: new Set([pageId]) };
    try {
      return fn();
    } finally {
      runningGroup = outer;
    }
  }

  /** Records that the flow wrote carried words onto the stored page `pageId`, in group `grp`. */
  function recordCarry(pageId: string, before: string, after: string, grp: number): void {
    if (before === after) return;
    const j = journalOf(pageId);
    pushOrder(j, newEntry('carry', undefined, grp, { before, after }));
    dropRedo(pageId, j);
    notify();
  }

  /** The page's newest entry when it is a carry, its `after` brought up to date; not while a step writes one. */
  function followedCarry(pageId: string): CarriedText | undefined {
    if (applyingCarry) return undefined;
    const newest = journals.get(pageId)?.order.at(-1);
    return newest?.kind === 'carry' ? newest.carry : undefined;
  }

  function settleCarry(carry: CarriedText): void {
    if (!carry.read) return;
    carry.after = carry.read();
    carry.read = undefined;
  }

  /**
   * The flow changed the live page `pageId` outside its history (a pull, an
   * end line); `read` gives its text as it now stands. A carry that is the
   * page's newest entry takes that as what it left there, so a later undo
   * still finds the page as the carry's own.
   */
  function followCarried(pageId: string, read: () => string): void {
    const carry = followedCarry(pageId);
    if (carry) carry.read = read;
  }

  /** The flow stored `html` in place of `expected` on the page `pageId`, outside the history (see followCarried). */
  function followCarriedRecord(pageId: string, expected: string, html: string): void {
    const carry = followedCarry(pageId);
    if (!carry) return;
    settleCarry(carry);
    if (carry.after === expected) carry.after = html;
  }

  async function applyCarry(pageId: string, j: PJ, entry: JournalEntry, direction: StepDirection): Promise<boolean> {
    const carry = entry.carry;
    if (!carry) return false;
    settleCarry(carry);
    const [from, to] = direction === 'undo' ? [carry.after, carry.before] : [carry.before, carry.after];
    // A page on show is written through its editor: a focused editor takes no newer record in, and
    // its next save would put the carried words back.
    if (j.editor !== undefined) {
      applyingCarry = true;
      try {
        return ports.editor.replaceTextIf(j.editor, from, to);
      } catch {
        // An editor torn down under the step: the page keeps its words, and the group goes on.
        return false;
      } finally {
        applyingCarry = false;
      }
    }
    // A record the page's editor saved since reads the same but may be written differently.
    const reader = anyEditor();
    const accepts = (stored: string) => stored === from || (reader !== undefined && ports.editor.sameText(reader, stored, from));
    return ports.pages.replaceTextIf(pageId, accepts, to, ports.now());
  }

  // ---- groups and lifecycle ----------------------------------------------

  /**
   * The group an entry of `pageId` recorded now belongs to: the running
   * group, else a waiting group that covers the page. Typing on another page
   * while a group waits (on the database, say) stays out of it.
   */
  function groupFor(pageId: string): number | undefined {
    if (runningGroup) {
      runningGroup.pages.add(pageId);
      return runningGroup.id;
    }
    for (const g of waitingGroups) if (g.pages.has(pageId)) return g.id;
    return undefined;
  }

  function withUndoGroup<T>(fn: () => T | Promise<T>, pages: readonly string[] = []): Promise<T> {
    const outer = runningGroup;
    const group = outer ?? { id: ++groupCounter, pages: new Set<string>() };
    for (const p of pages) group.pages.add(p);
    // prosemirror-history 1.5 merges a change touching the last typed range
    // within its 500 ms group delay into the typing's own step, which raises
    // no new text entry: the group would then miss that page, and one undo
    // could not restore it. So every editor starts a fresh step first.
    runningGroup = group;
    let result: T | Promise<T>;
    try {
      if (!outer) for (const j of journals.values()) if (j.editor !== undefined) ports.editor.closeStep(j.editor);
      result = fn();
    } catch (error) {
      return Promise.reject(error);
    } finally {
      runningGroup = outer;
    }
    if (!(result instanceof Promise) || outer) return Promise.resolve(result);
    // Past its first await the group's code is no longer told apart from
    // other code, so the pages it has touched or named stand for it.
    waitingGroups.add(group);
    return result.finally(() => waitingGroups.delete(group));
  }

  function setPageOpener(fn: PageOpener | null): void {
    opener = fn;
  }

  /** Registers changes that wait on a timer; returns the remover. */
  function addPendingWrites(fn: PendingWrites): () => void {
    pendingWrites.add(fn);
    return () => {
      pendingWrites.delete(fn);
    };
  }

  /**
   * A change still waiting to be written is the newest change: it lands as
   * its own step before a step looks for one, so undo takes it and not the
   * change before it, and its late write cannot wipe the redo that follows.
   * A failed write is its own path's to report; the step goes on.
   */
  async function writePending(): Promise<void> {
    const writes = [...pendingWrites].map((fn) => fn()).filter((w) => w !== undefined);
    if (writes.length > 0) await Promise.allSettled(writes);
  }

  function clearJournal(): void {
    for (const editor of [...routes.keys()]) unroute(editor);
    journals = new Map();
    runningGroup = undefined;
    waitingGroups.clear();
    notify();
  }

  function journalCanStep(direction: StepDirection): boolean {
    for (const j of journals.values()) {
      if ((direction === 'undo' ? j.order : j.redo).length > 0) return true;
    }
    return false;
  }

  // ---- stepping ------------------------------------------------------------

  function isReady(pageId: string, kind: EntryKind): boolean {
    const j = journals.get(pageId);
    if (!j) return false;
    if (kind === 'text') return j.editor !== undefined;
    if (kind === 'ink') return j.ink !== undefined;
    return true;
  }

  async function ensurePageReady(pageId: string, kind: EntryKind): Promise<boolean> {
    if (!journals.has(pageId)) return false;
    const open = opener;
    if (!open) {
      if (isReady(pageId, kind)) return true;
    } else {
      try {
        await open(pageId);
      } catch {
        // The page may still turn up on its own; the checks below decide.
      }
    }
    for (let i = 0; i < READY_CHECKS; i++) {
      if (isReady(pageId, kind)) return true;
      if (i < READY_CHECKS - 1) await ports.sleep(READY_CHECK_MS);
    }
    return false;
  }

  async function applyMeta(pageId: string, j: PJ, direction: StepDirection): Promise<boolean> {
    const stored = await ports.pages.readMeta(pageId);
    if (!stored) return false;
    let rec: MetaUndoRecord | undefined;
    let snap: PageMeta;
    if (direction === 'undo') {
      rec = j.metaU.pop();
      if (!rec) return false;
      rec.after = stored;
      j.metaR.push(rec);
      snap = rec.before;
    } else {
      rec = j.metaR.pop();
      if (!rec || !rec.after) return false;
      j.metaU.push(rec);
      snap = rec.after;
    }
    await ports.pages.writeMeta(pageId, snap, ports.now());
    ports.metaRestored(pageId, snap);
    return true;
  }

  async function applyObjects(
    pageId: string,
    entry: JournalEntry,
    direction: StepDirection,
    applied: Set<ObjectsChange>,
  ): Promise<boolean> {
    const change = entry.ref;
    if (!change) return false;
    if (direction === 'undo') {
      change.after = await ports.pages.readObjects(change.before.map((b) => b.pageId));
      await ports.pages.writeObjects(change.before, ports.now());
    } else {
      if (!change.after) return false;
      await ports.pages.writeObjects(change.after, ports.now());
    }
    applied.add(change);
    // The change's entries on its other pages move across with it, so each
    // page can step it again in the other direction.
    for (const b of change.before) {
      if (b.pageId === pageId) continue;
      const other = journalOf(b.pageId);
      const source = direction === 'undo' ? other.order : other.redo;
      const at = source.findIndex((e) => e.ref === change);
      if (at >= 0) source.splice(at, 1);
      const moved = newEntry('objects', change);
      if (direction === 'undo') other.redo.push(moved);
      else pushOrder(other, moved);
    }
    return true;
  }

  async function applyEntry(g: Gathered, direction: StepDirection, applied: Set<ObjectsChange>): Promise<boolean> {
    const j = g.journal as PJ;
    switch (g.entry.kind) {
      case 'text': {
        const editor = j.editor;
        if (editor === undefined) return false;
        const before = ports.editor.undoDepth(editor);
        applyingText = true;
        try {
          ports.editor.step(editor, direction);
        } finally {
          applyingText = false;
        }
        const after = ports.editor.undoDepth(editor);
        j.textDepth = after;
        return direction === 'undo' ? after < before : after > before;
      }
      case 'meta':
        return applyMeta(g.pageId, j, direction);
      case 'ink': {
        const ink = j.ink;
        if (!ink) return false;
        return (await (direction === 'undo' ? ink.undo() : ink.redo())) === true;
      }
      case 'objects':
        return applyObjects(g.pageId, g.entry, direction, applied);
      case 'carry':
        return applyCarry(g.pageId, j, g.entry, direction);
    }
  }

  function findCandidate(direction: StepDirection, kind?: EntryKind, pageIds?: string[]): Gathered | null {
    let best: Gathered | null = null;
    for (const [pageId, j] of journals) {
      if (pageIds && !pageIds.includes(pageId)) continue;
      const list = direction === 'undo' ? j.order : j.redo;
      for (let i = list.length - 1; i >= 0; i--) {
        const e = list[i];
        if (kind && e.kind !== kind) continue;
        if (!best || e.seq > best.entry.seq) best = { pageId, journal: j, entry: e };
        break;
      }
    }
    return best;
  }

  function gatherAndTake(candidate: Gathered, direction: StepDirection): Gathered[] {
    const gathered: Gathered[] = [];
    const grp = candidate.entry.grp;
    if (grp === undefined) {
      gathered.push(candidate);
    } else {
      for (const [pageId, j] of journals) {
        const list = direction === 'undo' ? j.order : j.redo;
        for (const e of list) if (e.grp === grp) gathered.push({ pageId, journal: j, entry: e });
      }
    }
    gathered.sort((a, b) => b.entry.seq - a.entry.seq);
    for (const g of gathered) {
      const key = direction === 'undo' ? 'order' : 'redo';
      g.journal[key] = g.journal[key].filter((e) => e !== g.entry);
    }
    return gathered;
  }

  /**
   * Whether a group's carries may be written: only together with the change
   * that pushed the words, the group's oldest other entry (stepped last on
   * undo, first on redo), and only while its page can still step it.
   * Without it, writing a page back would take the carried words off the
   * pages that hold them while the page they came from never gets them back.
   * Checked before anything turns: a page turned away from can step its
   * text while its record still holds what its saved history last showed.
   */
  async function mayWriteCarries(gathered: Gathered[], direction: StepDirection): Promise<boolean> {
    const others = gathered.filter((g) => g.entry.kind !== 'carry');
    const cause = direction === 'undo' ? others.at(-1) : others[0];
    if (!cause) return false;
    if (cause.entry.kind !== 'text') return true;
    const j = cause.journal as PJ;
    if (j.editor !== undefined) return (direction === 'undo' ? ports.editor.undoDepth(j.editor) : ports.editor.redoDepth(j.editor)) > 0;
    const saved = j.saved;
    if (!saved || (direction === 'undo' ? saved.cur <= 0 : saved.cur >= saved.docs.length - 1)) return false;
    const reader = anyEditor();
    const stored = await ports.pages.readText(cause.pageId);
    return reader !== undefined && stored !== undefined && ports.editor.showsSaved(reader, saved, stored);
  }

  /** Some live editor, to read stored text in the page schema; undefined when none is on show. */
  function anyEditor(): E | undefined {
    for (const j of journals.values()) if (j.editor !== undefined) return j.editor;
    return undefined;
  }

  async function stepJournal(direction: StepDirection, kind?: EntryKind, pageIds?: string[]): Promise<boolean> {
    await writePending();
    for (;;) {
      const candidate = findCandidate(direction, kind, pageIds);
      if (!candidate) return false;
      const gathered = gatherAndTake(candidate, direction);
      const applied = new Set<ObjectsChange>();
      let done = false;
      try {
        const carries = gathered.some((g) => g.entry.kind === 'carry') && (await mayWriteCarries(gathered, direction));
        for (const g of gathered) {
          if (g.entry.kind === 'carry' && !carries) continue;
          if (g.entry.kind === 'objects' && g.entry.ref && applied.has(g.entry.ref)) {
            // A change spanning pages, gathered on each of them: the member
            // that applied it already moved this page's entry across, and
            // applying it twice would take the undone state for the redo one.
            continue;
          }
          // Carried words are written wherever their page is, on show or not: nothing turns to them.
          const ready = g.entry.kind === 'carry' || (await ensurePageReady(g.pageId, g.entry.kind));
          const ok = ready && (await applyEntry(g, direction, applied));
          if (!ok) continue;
          const moved = newEntry(g.entry.kind, g.entry.ref, g.entry.grp, g.entry.carry);
          if (direction === 'undo') g.journal.redo.push(moved);
          else pushOrder(g.journal as PJ, moved);
          done = true;
        }
      } finally {
        notify();
      }
      if (done) return true;
    }
  }

  return {
    withUndoGroup,
    setPageOpener,
    addPendingWrites,
    clearJournal,
    recordMetaChange,
    recordObjectsChange,
    attachInk,
    detachInk,
    recordInkStep,
    attachEditor,
    detachEditor,
    syncTextDepth,
    pushGroup,
    carryInGroup,
    recordCarry,
    followCarried,
    followCarriedRecord,
    journalUndo: () => stepJournal('undo'),
    journalRedo: () => stepJournal('redo'),
    journalUndoWithin: (kind: EntryKind, pageIds: string[]) => stepJournal('undo', kind, pageIds),
    journalCanStep,
    getVersion: () => version,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    /** The page's journal as it stands, for inspection; undefined when it has none. */
    peekPage: (pageId: string): Readonly<PJ> | undefined => journals.get(pageId),
  };
}

export type JournalCore<E> = ReturnType<typeof createJournalCore<E>>;
