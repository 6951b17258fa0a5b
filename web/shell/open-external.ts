// Opens a web page in the system browser. Only web, mail, telephone and FTP
// addresses are opened: anything else (file:, javascript:, custom schemes)
// could run or reveal something on this machine.

import { callPlugin, isDesktopApp } from './native';

const OPENABLE_SCHEMES = new Set(['http:', 'https:', 'mailto:', 'tel:', 'ftp:']);

/** True for an absolute http, https, mailto, tel or ftp address. */
export function isOpenableUrl(url: string): boolean {
  try {
    return OPENABLE_SCHEMES.has(new URL(url).protocol);
  } catch {
    return false;
  }
}

/**
 * Opens `url` through the shell's opener, falling back to a new browser
 * window when that fails or outside the desktop app. Never fails; an
 * address of another kind is not opened.
 */
export async function openExternalUrl(url: string): Promise<void> {
  if (!isOpenableUrl(url)) return;
  if (isDesktopApp()) {
    try {
      await callPlugin('opener:open_url', { url });
      return;
    } catch {
      // Fall through to the browser window.
    }
  }
  try {
    window.open(url, '_blank', 'noopener,noreferrer');
  } catch {
    // Nothing more to try.
  }
}
