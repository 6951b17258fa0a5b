// "In line with text": a placed picture goes into its page's text flow as a
// picture node, scaled to at most the text column, and leaves the page. The
// insertion and the removal are one undo step.

import type { Editor } from '@tiptap/core';
import type { PlacedImage } from '../data/records';
import { queuePageObjectsUpdate } from '../data/store';
import { withUndoGroup } from '../editor/journal';
import { NOTEBOOK_FLUSH_EVENT } from '../editor/notebook-flush';
import { imageToDataUrl } from '../editor/picture-data';
import { inlinePictureSize } from './object-geometry';
import { pageElement } from './object-gesture';

/** The live editor of the page on show, or null. */
export function pageEditorOf(pageId: string): Editor | null {
  const dom = pageElement(pageId)?.querySelector('.ProseMirror') as (Element & { editor?: Editor }) | null | undefined;
  const editor = dom?.editor ?? null;
  return editor && !editor.isDestroyed ? editor : null;
}

function countPictures(editor: Editor): number {
  let n = 0;
  editor.state.doc.descendants((node) => {
    if (node.type.name === 'pageImage') n++;
  });
  return n;
}

/**
 * Puts the placed picture into the text of its page: at the end of the
 * selection when the text has the focus, else at the end. A picture that
 * cannot be read, or a page without a live editor, changes nothing.
 */
export async function putPictureInText(pageId: string, image: PlacedImage, clearSelection: () => void): Promise<void> {
  if (!pageEditorOf(pageId)) return;
  let picture;
  try {
    picture = await imageToDataUrl(image.blob);
  } catch {
    return;
  }
  const editor = pageEditorOf(pageId);
  if (!editor) return;
  const { width, height } = inlinePictureSize(image.width, picture.w, picture.h);
  const place = editor.isFocused ? editor.state.selection.to : editor.state.doc.content.size;
  clearSelection();
  await withUndoGroup(async () => {
    const before = countPictures(editor);
    editor
      .chain()
      .insertContentAt(place, { type: 'pageImage', attrs: { src: picture.src, width, height } })
      .run();
    if (countPictures(editor) <= before) return;
    window.dispatchEvent(new Event(NOTEBOOK_FLUSH_EVENT));
    await queuePageObjectsUpdate(pageId, (fresh) => ({ images: fresh.images.filter((o) => o.id !== image.id) }));
  });
}
