// The folder engine keeps its state in the window's local storage and tells
// the window when its problem text changes. Tests in the node environment
// (whose Blob and IndexedDB stand-in agree) get a jsdom window with an
// origin, so its storage works. Import it after fake-indexeddb (which puts
// the database on `window` once there is one) and before dom-window, whose
// place as the sanitiser's window it takes.
import { createRequire } from 'node:module';

const { JSDOM } = createRequire(import.meta.url)('jsdom') as {
  JSDOM: new (html: string, options: { url: string }) => { window: unknown };
};

const g = globalThis as { window?: unknown };
if (!g.window) g.window = new JSDOM('<!doctype html><html><body></body></html>', { url: 'http://localhost/' }).window;
