/**
 * The sticky note whose text takes the focus when it is drawn. The toolbar
 * sets the id just before it adds a new note; the note's text field empties
 * it once served.
 */
export const noteToFocus: { id: string } = { id: '' };
