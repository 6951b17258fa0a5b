import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { versionLine } from '../shell/product';
import { HELP_TOPICS } from './help-topics';

describe('HELP_TOPICS', () => {
  it('holds the 17 topics in order with their step counts', () => {
    expect(HELP_TOPICS.map((t) => [t.id, t.steps.length])).toEqual([
      ['start', 5],
      ['writing', 6],
      ['meta', 5],
      ['links', 4],
      ['tables', 2],
      ['objects', 6],
      ['print', 3],
      ['highlight', 3],
      ['select', 6],
      ['backup', 3],
      ['folder', 5],
      ['drive', 8],
      ['updates', 3],
      ['faq', 5],
      ['shortcut', 2],
      ['trash', 2],
      ['settings', 2],
    ]);
    expect(HELP_TOPICS.map((t) => t.title)).toEqual([
      'Getting started',
      'Writing on a page',
      'Date, title and tags on a page',
      'Links, colours and emojis',
      'Tables',
      'Pictures, shapes and drawing',
      'Printing, PDF and booklets',
      'Highlighting text',
      'Select several notebooks (delete, print, merge, back up)',
      'Backing up and restoring (.diary files)',
      'Notebooks folder (a copy of every notebook, kept up to date)',
      'Google Drive backup',
      'Updates',
      'Frequently asked questions',
      'Desktop shortcut for a notebook',
      'Trash, renaming and search',
      'Comfort settings and feedback',
    ]);
  });

  it('gives only "backup" a note, in its fixed words', () => {
    expect(HELP_TOPICS.filter((t) => t.note !== undefined).map((t) => [t.id, t.note])).toEqual([
      ['backup', 'Keep .diary files somewhere safe (an external drive, or your own cloud folder). They contain your pages and pictures.'],
    ]);
  });

  it('keeps the fixed questions word for word', () => {
    const faq = HELP_TOPICS.find((t) => t.id === 'faq')!.steps;
    expect(faq[0]).toBe(
      'Where are my notebooks stored? On your computer, inside the app. Nothing leaves it unless you connect Google Drive or choose a Notebooks folder.',
    );
    expect(faq[1].startsWith('Does it work without internet? Yes. Writing, drawing, printing and backups all work offline.')).toBe(true);
    expect(faq[1]).toMatch(/Google Drive.*updates/);
    expect(faq[4]).toBe(
      'How do I get help or report a problem? Open the Menu and choose “Report a bug” or “Send feedback”. Nothing is sent until you press send in your email app.',
    );
  });

  it('quotes labels with curly marks only, and names keys for both systems', () => {
    const all = HELP_TOPICS.flatMap((t) => [...t.steps, t.note ?? '']);
    expect(all.filter((s) => /["']/.test(s.replace(/’/g, '')))).toEqual([]);
    const writing = HELP_TOPICS.find((t) => t.id === 'writing')!.steps.join(' ');
    for (const key of ['Ctrl+A', 'Cmd+A', 'Ctrl+Z', 'Ctrl+Y', 'Cmd+Z', 'Cmd+Shift+Z']) expect(writing).toContain(key);
  });

  it('ends with the version line the help panel shows', () => {
    expect(versionLine()).toBe('Vellora: Quillet · Version 1.0.9');
  });

  it('quotes only labels that the interface shows', () => {
    // Quoted examples of names and the desktop's own menu entry, not labels of this interface.
    const notLabels = new Set(['Notebook #2', 'Name (1)', 'Name (2)', ' (1)', ' (2)', 'Allow Launching']);
    const sources = interfaceSources();
    const quoted = [
      ...new Set(HELP_TOPICS.flatMap((t) => [...t.steps, t.note ?? '']).flatMap((s) => [...s.matchAll(/“([^”]+)”/g)].map((m) => m[1]))),
    ];
    // A label stands whole in a string or as the text of an element; an explanation may follow it after ":" or " (".
    const shown = (label: string) => {
      const l = label.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
      return new RegExp(`(['"\`]|>\\s*|^\\s*)${l}(['"\`<:]| \\(|\\s*$)`, 'm').test(sources);
    };
    expect(quoted.filter((label) => !notLabels.has(label) && !shown(label))).toEqual([]);
  });
});

/** The interface's own source text: every module under web/ but the tests and the help text itself. */
function interfaceSources(): string {
  const root = join(import.meta.dirname, '..');
  return readdirSync(root, { recursive: true, encoding: 'utf8' })
    .filter((f) => /\.tsx?$/.test(f) && !/\.test\.tsx?$/.test(f) && !f.endsWith('help-topics.ts'))
    .map((f) => readFileSync(join(root, f), 'utf8'))
    .join('\n');
}
