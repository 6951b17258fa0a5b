// The window's full-screen state: the shell window in the desktop app, the
// document's full-screen element in a browser.

import { callPlugin, isDesktopApp } from './native';

export const FULLSCREEN_EVENT = 'qv:fullscreen';

/** Whether the window is in full screen. */
export async function isFullscreen(): Promise<boolean> {
  if (isDesktopApp()) return (await callPlugin<boolean>('window:is_fullscreen')) === true;
  return typeof document !== 'undefined' && !!document.fullscreenElement;
}

/**
 * Enters or leaves full screen, then sends "qv:fullscreen". A failure of
 * the shell or the browser reaches the caller and no event is sent. In a
 * browser without full-screen support nothing changes but the event is sent.
 */
export async function setFullscreen(on: boolean): Promise<void> {
  if (isDesktopApp()) {
    await callPlugin('window:set_fullscreen', { fullscreen: on });
  } else if (on) {
    const root = document.documentElement;
    if (typeof root.requestFullscreen === 'function') await root.requestFullscreen();
  } else if (document.fullscreenElement && typeof document.exitFullscreen === 'function') {
    await document.exitFullscreen();
  }
  window.dispatchEvent(new Event(FULLSCREEN_EVENT));
}

/** Switches full screen to the opposite of its current state. */
export async function toggleFullscreen(): Promise<void> {
  await setFullscreen(!(await isFullscreen()));
}
