// The flush event of an open notebook, apart from the page editor so the
// notebook view and its object layers can send it without importing the
// editor's component.

/** Window event before every page turn: pending saves are written at once. */
export const NOTEBOOK_FLUSH_EVENT = 'notebook-flush';
