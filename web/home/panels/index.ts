// The panels an open notebook shows over its spread, and their frame.
export { Panel, type PanelProps } from './Panel';
export { ContentsPanel, type PagePanelProps } from './ContentsPanel';
export { BookmarksPanel } from './BookmarksPanel';
export { GoToPagePanel, type GoToPagePanelProps } from './GoToPagePanel';
export { SearchPanel, type SearchPanelProps } from './SearchPanel';
export { NotebookMenu, type NotebookMenuProps } from './NotebookMenu';
export { formatLongDate } from './panel-logic';
export { saveNotebookBackupFile } from './notebook-backup';
