// The import rules of eslint.config.js, run on small sources placed as
// product, data-layer and test files would be.
import { ESLint } from 'eslint';
import { describe, expect, it } from 'vitest';

const eslint = new ESLint();

async function restrictedImports(filePath: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath });
  return result.messages.filter((m) => m.ruleId?.endsWith('no-restricted-imports')).map((m) => m.message.split(' import ')[0]);
}

describe('import rules', () => {
  it.each([
    [
      'product code takes a test fixture',
      'web/editor/caret-extra.ts',
      "import { makeFixture } from './test-support/journal-fixture';",
      ["'./test-support/journal-fixture'"],
    ],
    [
      'product code takes a fixtures module',
      'web/export/booklet-extra.ts',
      "import { x } from './booklet.fixtures';",
      ["'./booklet.fixtures'"],
    ],
    ['product code opens the database itself', 'web/files/restore-extra.ts', "import { db } from '../data/db';", ["'../data/db'"]],
    [
      'the data layer imports the editor',
      'web/data/store-extra.ts',
      "import { withUndoGroup } from '../editor/journal';",
      ["'../editor/journal'"],
    ],
    [
      'the editor imports the notebook view',
      'web/editor/page-extra.tsx',
      "import { ImageLayer } from '../view/ImageLayer';",
      ["'../view/ImageLayer'"],
    ],
    [
      'an editor extension names a view type',
      'web/editor/extensions/extra.ts',
      "import type { ObjectLayerProps } from '../../view/ImageLayer';",
      ["'../../view/ImageLayer'"],
    ],
    [
      'an editor test takes the live layers',
      'web/editor/page-extra.test.tsx',
      "import { LIVE_PAGE_LAYERS } from '../view/live-page-layers';",
      ["'../view/live-page-layers'"],
    ],
  ])(
    'refuses: %s',
    async (_name, file, code, expected) => {
      expect(await restrictedImports(file, `${code}\nexport const used = 1;\n`)).toEqual(expected);
    },
    60_000,
  );

  it.each([
    [
      'a test takes a fixture and the database',
      'web/editor/caret.test.ts',
      "import { makeFixture } from './test-support/journal-fixture';\nimport { db } from '../data/db';",
    ],
    ['product code names the database type', 'web/editor/journal-pages-extra.ts', "import type { NotebookDatabase } from '../data/db';"],
    ['the data layer takes its own modules', 'web/data/store-extra.ts', "import { db } from './db';"],
    ['the view takes the page editor', 'web/view/view-extra.tsx', "import { PageEditor } from '../editor/PageEditor';"],
    ['the editor takes the view of ProseMirror', 'web/editor/page-extra.ts', "import type { EditorView } from '@tiptap/pm/view';"],
  ])(
    'allows: %s',
    async (_name, file, code) => {
      expect(await restrictedImports(file, `${code}\nexport const used = 1;\n`)).toEqual([]);
    },
    60_000,
  );

  it('no module of the editor imports the notebook view', async () => {
    const results = await eslint.lintFiles(['web/editor']);
    const upward = results.flatMap((r) =>
      r.messages
        .filter((m) => m.ruleId?.endsWith('no-restricted-imports') && m.message.includes('web/view'))
        .map((m) => `${r.filePath}: ${m.message}`),
    );
    expect(upward).toEqual([]);
  }, 120_000);
});
