import { journalRedo, journalUndo } from '../editor/journal';

/** Steps the undo journal: "undo" undoes, any other kind redoes. Callers need not wait. */
export function runUndoRedo(kind: string): Promise<boolean> {
  return kind === 'undo' ? journalUndo() : journalRedo();
}
