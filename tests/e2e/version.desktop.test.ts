// The binary and the interface read the product's title and version from
// one place at build time; this checks the built binary and the page's code
// say the same line.
import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { versionLine } from '../../web/shell/product';
import { BINARY } from './desktop-harness';

describe('version', () => {
  it('quillet --version prints the line the interface shows', () => {
    const line = execFileSync(BINARY, ['--version'], { encoding: 'utf8', timeout: 10_000 });
    expect(line).toMatch(/^Vellora: Quillet · Version \d+\.\d+\.\d+\n$/);
    expect(line.trimEnd()).toBe(versionLine());
  });
});
