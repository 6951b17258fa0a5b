import { describe, expect, it } from 'vitest';
import { isOpenableUrl } from './open-external';

// The same list the shell's open-URL scope and its link-click script are
// built from: what passes here is what the shell opens.
describe('isOpenableUrl', () => {
  it.each([
    ['https://example.com/a?b=c', true],
    ['http://example.com', true],
    ['mailto:me@example.com', true],
    ['tel:+4912345', true],
    ['ftp://files.example.com', false],
    ['http:example.com', false],
    ['HTTPS://example.com', false],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    ['quillet://open/1', false],
    ['example.com', false],
    ['', false],
  ])('%s → %s', (url, ok) => {
    expect(isOpenableUrl(url)).toBe(ok);
  });
});
