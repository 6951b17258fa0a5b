// The native side of the Notebooks folder as the sync engine sees it: the
// folder commands, the folder picker and the file-manager reveal. The
// engine reaches them only through `folderCommands()`, so a host without the
// shell (a test page, a benchmark) can plug in commands of its own that
// answer the same values and error texts.

import { pickFolder, revealInFileManager } from '../shell/shell-api';
import { callNativeCommand, isDesktopApp, type CommandArgs } from '../shell/native';

/** One element of `list_diaries`: [file name, modification time in whole seconds, 0 when unknown]. */
export type DiaryListingEntry = [string, number];

/** What `folder_bookmark_open` answers in a sandboxed build. */
export interface OpenedFolder {
  path: string;
  refreshedBookmark: string | null;
}

export interface FolderCommands {
  /** Whether the folder can be used at all (the desktop app). */
  available(): boolean;
  /**
   * Runs a folder command; rejects with its error text. `headers` are the
   * plain text parameters of a raw-body command, encoded by the channel.
   */
  call<T>(name: string, args?: CommandArgs, headers?: Record<string, string>): Promise<T>;
  /** The folder picker; a path, or null when cancelled. */
  pickFolder(title: string): Promise<string | null>;
  /** Shows the folder in the system file manager. */
  reveal(path: string): Promise<void>;
}

export const nativeFolderCommands: FolderCommands = {
  available: isDesktopApp,
  call: callNativeCommand,
  pickFolder,
  reveal: revealInFileManager,
};

let current: FolderCommands = nativeFolderCommands;

/** The folder commands in use; the shell's own unless another host replaced them. */
export function folderCommands(): FolderCommands {
  return current;
}

/** Replaces the folder commands (a host without the shell); returns the previous ones. */
export function replaceFolderCommands(commands: FolderCommands): FolderCommands {
  const previous = current;
  current = commands;
  return previous;
}
