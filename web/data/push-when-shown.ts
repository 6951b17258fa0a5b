// Pages the text flow wrote to off the spread while the caret stayed behind
// (typing into a full spread pushes words on past it). Such a page can hold
// more than it shows until it passes its overflow on, which it does the next
// time it is shown, or before a print or a PDF. The marks are kept per
// notebook in local storage, so a notebook closed first does not leave a
// page whose last lines sit below its bottom edge until that page is edited;
// they go with the notebook when it is deleted for good. Storage that fails
// keeps the marks for this session only. A leaf over local storage, so the
// store's delete can reach it.

/** The marked pages of one notebook. */
export interface PageMarks {
  has(pageId: string): boolean;
  add(pageId: string): void;
  delete(pageId: string): void;
  /** Drops the marks of pages not among `pageIds` (deleted since). */
  keepOnly(pageIds: Iterable<string>): void;
}

const KEY_PREFIX = 'qv:pushWhenShown:';
/** Where marks were kept before the app's keys took their common prefix. */
const OLD_KEY_PREFIX = 'quillet.pushWhenShown.';

type MarkStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

/**
 * The marks of a notebook kept under the old key move to the new one, once,
 * so pages marked before keep their mark. A move that fails leaves them where they are.
 */
function moveOldKey(storage: MarkStorage | undefined, notebookId: string): void {
  try {
    const old = storage?.getItem(OLD_KEY_PREFIX + notebookId);
    if (old === null || old === undefined) return;
    if (storage!.getItem(KEY_PREFIX + notebookId) === null) storage!.setItem(KEY_PREFIX + notebookId, old);
    storage!.removeItem(OLD_KEY_PREFIX + notebookId);
  } catch {
    // Read from the old key again next time.
  }
}

/** Drops the marks of a notebook deleted for good. Never fails. */
export function forgetPushWhenShown(notebookId: string, storage: MarkStorage | undefined = globalThis.localStorage): void {
  try {
    storage?.removeItem(KEY_PREFIX + notebookId);
    storage?.removeItem(OLD_KEY_PREFIX + notebookId);
  } catch {
    // Marks of a notebook that is gone name no page that could be shown.
  }
}

function readIds(storage: MarkStorage | undefined, key: string): string[] {
  try {
    const ids: unknown = JSON.parse(storage?.getItem(key) ?? '[]');
    return Array.isArray(ids) ? ids.filter((id): id is string => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

/** The marks of notebook `notebookId`, read from and written through to `storage`. */
export function pushWhenShownMarks(notebookId: string, storage: MarkStorage | undefined = globalThis.localStorage): PageMarks {
  const key = KEY_PREFIX + notebookId;
  moveOldKey(storage, notebookId);
  const ids = new Set(readIds(storage, key));
  const write = () => {
    try {
      if (ids.size === 0) storage?.removeItem(key);
      else storage?.setItem(key, JSON.stringify([...ids]));
    } catch {
      // Kept in memory: the page still pushes on when shown in this session.
    }
  };
  return {
    has: (pageId) => ids.has(pageId),
    add(pageId) {
      if (ids.has(pageId)) return;
      ids.add(pageId);
      write();
    },
    delete(pageId) {
      if (ids.delete(pageId)) write();
    },
    keepOnly(pageIds) {
      const keep = new Set(pageIds);
      const before = ids.size;
      for (const id of ids) if (!keep.has(id)) ids.delete(id);
      if (ids.size !== before) write();
    },
  };
}
