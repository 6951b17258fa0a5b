// "Fixed on page": takes a picture out of the text and places it on the page
// exactly where it stood. The placed copy is written first and the picture
// leaves the text only after that write succeeded, so a failed write can
// never lose the picture; both changes are one undo group.

import type { Editor } from '@tiptap/core';
import type { Node as PMNode } from '@tiptap/pm/model';
import { newPlacedImage } from '../data/records';
import { getPage, queuePageObjectsUpdate, updatePage } from '../data/store';
import { withUndoGroup } from './journal';
import { PAGE_WIDTH } from './page-geometry';
import { dataUrlToBlob } from './picture-data';
import type { FixPictureRequest } from './extensions/page-image';

/** What the page editor lends the action. */
export interface FixPictureContext {
  pageId: string;
  /** Counts a promise as a pending save (the "Saving…" state). */
  trackSave: <T>(promise: Promise<T>) => Promise<T>;
  /** Cancels the page's pending text save; the action writes the text at once. */
  cancelPendingSave: () => void;
  /** The action's own text write failed: the page's autosave writes the text again, and says so when that fails too. */
  saveTextLater: () => void;
}

/** Place of the figure on its page in page units, from screen boxes and the page's scale. */
export function placeOnPage(figure: DOMRect, page: DOMRect): { x: number; y: number } {
  const scale = page.width / PAGE_WIDTH || 1;
  return {
    x: Math.max(0, Math.round((figure.left - page.left) / scale)),
    y: Math.max(0, Math.round((figure.top - page.top) / scale)),
  };
}

/** Position of the picture node: where it was pressed, or where it went since (matched by src). */
function findPicture(editor: Editor, pos: number, src: string): { pos: number; node: PMNode } | null {
  const doc = editor.state.doc;
  const at = pos <= doc.content.size ? doc.nodeAt(pos) : null;
  if (at && at.type.name === 'pageImage' && at.attrs.src === src) return { pos, node: at };
  let found: { pos: number; node: PMNode } | null = null;
  doc.descendants((node, p) => {
    if (found) return false;
    if (node.type.name === 'pageImage' && node.attrs.src === src) found = { pos: p, node };
    return !found;
  });
  return found;
}

/**
 * The action behind "Fixed on page". Does nothing without a live editor and
 * the page element around the figure; a failed write of the placed copy ends
 * it with the picture left in the text, one of the text hands the text to
 * the page's autosave.
 */
export function fixPictureOnPage(request: FixPictureRequest, context: FixPictureContext): Promise<void> {
  const { editor, pos, src, width, height, figure } = request;
  if (editor.isDestroyed) return Promise.resolve();
  const page = figure.closest('.page') as HTMLElement | null;
  if (!page) return Promise.resolve();
  const { x, y } = placeOnPage(figure.getBoundingClientRect(), page.getBoundingClientRect());
  let blob: Blob;
  try {
    blob = dataUrlToBlob(src);
  } catch {
    return Promise.resolve();
  }
  const work = withUndoGroup(async () => {
    const placed = newPlacedImage(blob, x, y, width, height);
    await queuePageObjectsUpdate(context.pageId, (stored) => ({ images: [...stored.images, placed] }));
    // The queue skips a page it cannot find; only a stored copy lets the picture leave the text.
    const stored = await getPage(context.pageId);
    if (!stored?.images.some((image) => image.id === placed.id)) return;
    if (editor.isDestroyed) return;
    const target = findPicture(editor, pos, src);
    if (!target) return;
    editor.view.dispatch(editor.state.tr.delete(target.pos, target.pos + target.node.nodeSize));
    context.cancelPendingSave();
    try {
      await updatePage(context.pageId, { contentHTML: editor.getHTML() });
    } catch (err) {
      // The copy is placed: the stored text still holds the picture, and both would show.
      context.saveTextLater();
      throw err;
    }
  }, [context.pageId]);
  return context.trackSave(work).then(
    () => undefined,
    () => undefined,
  );
}
