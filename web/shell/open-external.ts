// Opens a web page in the system browser. Only the addresses of the shell's
// open-URL scope (web, mail and telephone) are opened: anything else (file:,
// javascript:, custom schemes) could run or reveal something on this
// machine. The scope is the shell's own list, so the page never offers to
// open what the shell would refuse.

import OPEN_URL_SCOPE from '../../config/open-url-scope.json';
import { callPlugin, isDesktopApp } from './native';

/** "*" is any run of characters, everything else stands for itself. */
function matchesPattern(pattern: string, text: string): boolean {
  const source = pattern
    .split('*')
    .map((part) => part.replace(/[\\^$.|?+()[\]{}]/g, '\\$&'))
    .join('[\\s\\S]*');
  return new RegExp(`^${source}$`).test(text);
}

/** True for an absolute address the shell's opener accepts (http, https, mailto, tel). */
export function isOpenableUrl(url: string): boolean {
  try {
    new URL(url);
  } catch {
    return false;
  }
  return OPEN_URL_SCOPE.some((pattern) => matchesPattern(pattern, url));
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
