import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { withFirstFacesScript } from '../../config/start-first-faces';
import { FIRST_FACES } from './first-faces';

const read = (name: string) => readFileSync(new URL(name, import.meta.url), 'utf8');

/** "Family weight" of every @font-face rule in a stylesheet. */
function declaredFaces(css: string): string[] {
  return [...css.matchAll(/@font-face\s*{([^}]*)}/g)].map(([, body]) => {
    const family = /font-family:\s*'([^']+)'/.exec(body)?.[1];
    const weight = /font-weight:\s*(\d+)/.exec(body)?.[1];
    return `${family} ${weight}`;
  });
}

describe('the first faces', () => {
  const listed = FIRST_FACES.map((f) => `${f.family} ${f.weight}`);

  it('are declared once, by the start page, and nowhere in the main stylesheet', () => {
    expect(declaredFaces(read('./first-faces.css'))).toEqual(listed);
    // A second rule for the same face would load its file a second time.
    expect(declaredFaces(read('./fonts.css')).filter((face) => listed.includes(face))).toEqual([]);
    expect(read('../index.html')).toMatch(/<style>\s*@import '\.\/styles\/first-faces\.css';\s*<\/style>/);
  });

  it('start loading from a script after the styles that declare them', () => {
    const page = '<head><style>a{}</style><style>@font-face{}</style><script type="module" src="/main.js"></script></head>';
    const out = withFirstFacesScript(page);
    const script = out.indexOf('<script>');
    expect(script).toBeGreaterThan(out.lastIndexOf('</style>'));
    expect(script).toBeLessThan(out.indexOf('<script type="module"'));
    for (const face of FIRST_FACES) expect(out).toContain(`"${face.weight} 16px ${face.family}"`);
    expect(() => withFirstFacesScript('<head><script></script></head>')).toThrow();
  });
});
