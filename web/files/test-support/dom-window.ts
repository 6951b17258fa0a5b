// The sanitiser needs a real DOM. Tests of the backup code run in the node
// environment, whose Blob and IndexedDB stand-in agree with each other
// (jsdom 27's Blob has no arrayBuffer and does not survive the stand-in's
// structured clone), so they lend DOMPurify a jsdom window instead.
import { createRequire } from 'node:module';

// jsdom ships no type declarations; only its constructor is needed here.
const { JSDOM } = createRequire(import.meta.url)('jsdom') as { JSDOM: new (html: string) => { window: unknown } };

const g = globalThis as { window?: unknown };
if (!g.window) g.window = new JSDOM('<!doctype html><html><body></body></html>').window;
