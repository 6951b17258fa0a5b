// Puts a preload link for each first face into the built start page, so the
// engine fetches those font files while it fetches and runs the main script
// instead of after it.
import type { Plugin } from 'vite';
import { FIRST_FACES, faceFilePrefix } from '../web/styles/first-faces';

export function preloadFacesPlugin(): Plugin {
  return {
    name: 'quillet-preload-faces',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const files = Object.keys(ctx.bundle ?? {}).filter((name) => name.endsWith('.woff2'));
        return FIRST_FACES.map((face) => {
          const prefix = faceFilePrefix(face);
          const file = files.find((name) => name.slice(name.lastIndexOf('/') + 1).startsWith(prefix));
          if (!file) throw new Error(`no font file for the first face ${prefix}*`);
          return {
            tag: 'link',
            attrs: { rel: 'preload', href: `/${file}`, as: 'font', type: 'font/woff2', crossorigin: '' },
            injectTo: 'head' as const,
          };
        });
      },
    },
  };
}
