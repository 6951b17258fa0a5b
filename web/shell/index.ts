// The shell helpers other areas import.
export { AppContext, AppProvider, DEFAULT_PEN } from './AppContext';
export type { AppContextValue, Pen, PenTool, TypingStyle } from './AppContext';
export { useApp } from './useApp';
export type { SaveState } from './save-tracker';
export { errorText } from './errorText';
export { listenForMenuUndoRedo, MENU_UNDO_REDO_EVENT } from './menu-undo-redo';
export type { UndoRedo } from './menu-undo-redo';
export { FULLSCREEN_EVENT, isFullscreen, setFullscreen, toggleFullscreen } from './fullscreen';
export { useFullscreen } from './useFullscreen';
export { FullscreenBar } from './FullscreenBar';
export { isDesktopApp } from './native';
export { APP_VERSION, PRODUCT_TITLE, versionLine } from './product';
export { isOpenableUrl, openExternalUrl } from './open-external';
export { NOT_AVAILABLE, provideServices, services } from './services';
export type { BackupFile, ClashChoice, ClashInfo, ClashMemo, DriveSyncOptions, QuilletServices, RestoreOptions } from './services';
