// Starts the loads of the first faces from the start page itself, so the
// font files arrive while the main script is fetched and run instead of
// after it. The start page declares those faces (first-faces.css) and this
// puts a small inline script after its styles that asks for them.
//
// Neither a preload link nor a face declared only in the main stylesheet
// does this in the app (WebKitGTK 2.50): with the web view's cache model (no
// dead resources kept) a finished preload that no face uses yet is dropped
// and fetched again, and a font load starts on a timer that the main
// script's evaluation holds back.
import type { Plugin } from 'vite';
import { FIRST_FACES, faceQuery } from '../web/styles/first-faces';

/** The inline script that starts loading every first face; a face that fails is left to font-display. */
export function firstFacesScript(): string {
  const queries = JSON.stringify(FIRST_FACES.map(faceQuery));
  return `for (const face of ${queries}) document.fonts.load(face).catch(() => {});`;
}

/** The start page with that script put after its last inline style, which declares the faces. */
export function withFirstFacesScript(html: string): string {
  const end = html.lastIndexOf('</style>');
  if (end < 0) throw new Error('the start page declares no first faces');
  const at = end + '</style>'.length;
  return `${html.slice(0, at)}\n    <script>${firstFacesScript()}</script>${html.slice(at)}`;
}

export function startFirstFacesPlugin(): Plugin {
  return {
    name: 'quillet-start-first-faces',
    transformIndexHtml: { order: 'post', handler: withFirstFacesScript },
  };
}
