// Lint rules for the interface, its tests and the scripts. Formatting is
// Prettier's job (make format); these rules look for faults.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

// Test-support files: fixtures, readers and builders that only tests use.
const testSupport = ['**/test-support/**', '**/*.fixture.*', '**/*.fixtures.*', '**/*.test.*'];

const testSupportPatterns = [
  { group: ['**/test-support/**', '**/test-support'], message: 'Test support is for tests only.' },
  { group: ['**/*.fixture', '**/*.fixture.*', '**/*.fixtures', '**/*.fixtures.*'], message: 'Fixtures are for tests only.' },
  { group: ['**/tests/**'], message: 'Product code never imports from tests/.' },
];

// Every database access goes through the store in web/data.
const databasePatterns = [{ group: ['**/data/db'], allowTypeImports: true, message: 'Read and write through web/data.' }];

// drive-flags is a leaf module over local storage that the store's delete
// queues a remote removal through; it imports nothing.
const aboveData = [
  {
    group: ['../*', '!../data', '!../cloud', '../cloud/*', '!../cloud/drive-flags'],
    message: 'web/data depends on nothing above it; pass a port in instead.',
  },
];

// The page editor sits below the notebook view: the view hands it the
// page's object layers (editor/page-layers.ts), so no editor module, test or
// helper imports web/view.
const belowView = [{ regex: '^(\\.\\./)+view(/|$)', message: 'web/editor sits below web/view; let the view hand it what it needs.' }];

export default tseslint.config(
  { ignores: ['build/**', 'node_modules/**', 'web/public/**'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['web/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    languageOptions: { globals: globals.browser },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
    },
  },
  {
    // Scripts and end-to-end tests run in Node and hand functions to the
    // page (page.evaluate), so both sets of globals are real there.
    files: ['scripts/**/*.{js,mjs}', 'tests/**/*.{ts,mjs}', '*.{js,ts}'],
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
  },
  {
    // Tests in a real page reach the page's own test hooks (window.__host and
    // the like), which have no declared type.
    files: ['tests/e2e/**/*.ts', '**/*.browser.test.ts', '**/*.desktop.test.ts'],
    rules: { '@typescript-eslint/no-explicit-any': 'off' },
  },
  {
    rules: {
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  {
    // Product code never reaches for test support: it would ship in the bundle.
    files: ['web/**/*.{ts,tsx}'],
    ignores: [...testSupport, 'web/data/**'],
    rules: { '@typescript-eslint/no-restricted-imports': ['error', { patterns: [...testSupportPatterns, ...databasePatterns] }] },
  },
  {
    files: ['web/editor/**/*.{ts,tsx}'],
    ignores: testSupport,
    rules: {
      '@typescript-eslint/no-restricted-imports': ['error', { patterns: [...testSupportPatterns, ...databasePatterns, ...belowView] }],
    },
  },
  {
    files: testSupport.map((glob) => `web/editor/${glob}`),
    rules: { '@typescript-eslint/no-restricted-imports': ['error', { patterns: belowView }] },
  },
  {
    // The data layer depends on nothing above it: undo reaches it through
    // the recorder port (undo-recorder.ts).
    files: ['web/data/**/*.{ts,tsx}'],
    ignores: testSupport,
    rules: { 'no-restricted-imports': ['error', { patterns: [...testSupportPatterns, ...aboveData] }] },
  },
);
