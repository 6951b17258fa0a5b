// Dialogs and panels stack as layers, each on a backdrop of class
// "modal-backdrop". One Escape closes exactly one layer, the topmost:
// whichever listener acts first (the interface root's rule, or a panel's own
// listener) marks the key as handled, and every other listener then leaves it
// alone. The name-clash dialog (".clash-backdrop") is stacked above every
// other layer by the stylesheet and only its own buttons close it, so while
// it is open Escape closes nothing: not the clash dialog, and not the layer
// under it either.

const BACKDROP = '.modal-backdrop';
const CLASH = 'clash-backdrop';

/** The backdrop on top: a name-clash backdrop if one is open, else the last in document order. */
export function topmostBackdrop(doc: Document = document): HTMLElement | null {
  const all = [...doc.querySelectorAll<HTMLElement>(BACKDROP)];
  const clash = all.filter((el) => el.classList.contains(CLASH));
  return clash.at(-1) ?? all.at(-1) ?? null;
}

/** True when `backdrop` is the topmost layer. */
export function isTopmostLayer(backdrop: Element | null): boolean {
  return !!backdrop && backdrop === topmostBackdrop(backdrop.ownerDocument);
}

/** True for an Escape key that no other listener has taken yet. */
export function isUnhandledEscape(event: KeyboardEvent): boolean {
  return event.key === 'Escape' && !event.defaultPrevented;
}

/**
 * The interface root's Escape rule: an unhandled Escape clicks the topmost
 * backdrop, which closes its dialog, unless that is the name-clash dialog.
 * Returns the function that removes the listener.
 */
export function listenForEscape(win: Window = window): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (!isUnhandledEscape(event)) return;
    const top = topmostBackdrop(win.document);
    if (!top || top.classList.contains(CLASH)) return;
    event.preventDefault();
    top.click();
  };
  win.addEventListener('keydown', onKey);
  return () => win.removeEventListener('keydown', onKey);
}
