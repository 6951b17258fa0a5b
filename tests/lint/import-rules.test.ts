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
  ])(
    'allows: %s',
    async (_name, file, code) => {
      expect(await restrictedImports(file, `${code}\nexport const used = 1;\n`)).toEqual([]);
    },
    60_000,
  );
});
