// Starts the loads of the first faces from the start page itself, so the
// font files arrive while the main script is fetched and run instead of
// after it.
//
// A preload link is not enough in the app: with the web view's cache model
// (no dead resources kept) a finished preload that nothing uses yet is
// dropped at once, and the faces' own loads later fetch every file again.
// Instead a small inline script, placed after the stylesheet so that it runs
// once the @font-face rules are in, asks for the faces themselves: their
// loads are the ones the text uses, so nothing is fetched twice.
import type { Plugin } from 'vite';
import { FIRST_FACES, faceQuery } from '../web/styles/first-faces';

/** The inline script that starts loading every first face; a face that fails is left to font-display. */
export function firstFacesScript(): string {
  const queries = JSON.stringify(FIRST_FACES.map(faceQuery));
  return `for (const face of ${queries}) document.fonts.load(face).catch(() => {});`;
}

export function startFirstFacesPlugin(): Plugin {
  return {
    name: 'quillet-start-first-faces',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html) {
        if (!/<link rel="stylesheet"[^>]*>/.test(html)) throw new Error('the start page has no stylesheet for the first faces');
        // After the stylesheet link: a parser-inserted script waits for the
        // stylesheets before it, so the faces are declared when it runs.
        return [{ tag: 'script', children: firstFacesScript(), injectTo: 'head' as const }];
      },
    },
  };
}
