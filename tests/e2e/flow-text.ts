// Text helpers shared by the text-flow runs in Chromium and in the app.

/** A deterministic random source (mulberry32). */
export function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export const VOCABULARY = 'ink paper river quiet lantern maple harbor velvet sparrow orbit meadow cedar amber tide'.split(' ');

/** `count` words drawn from VOCABULARY. */
export function sentence(rnd: () => number, count: number): string {
  return Array.from({ length: count }, () => VOCABULARY[Math.floor(rnd() * VOCABULARY.length)]).join(' ');
}

/** Text as the reader sees it: paragraph order and characters, without white space or empty paragraphs. */
export function letters(text: string): string {
  return text
    .split('\n')
    .map((p) => p.replace(/\s+/g, ''))
    .filter((p) => p !== '')
    .join('\n');
}

/** Text with white space runs collapsed and empty paragraphs dropped. */
export function words(text: string): string {
  return text
    .split('\n')
    .map((p) => p.replace(/\s+/g, ' ').trim())
    .filter((p) => p !== '')
    .join('\n');
}
