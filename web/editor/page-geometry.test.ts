import { describe, expect, it } from 'vitest';
import { renderToStaticMarkup } from 'react-dom/server';
import { createElement } from 'react';
import { bodyMetrics, lineUnit, pageStyle, rulePositions } from './page-geometry';
import { PaperLines } from './PaperLines';

describe('writing band', () => {
  it.each([
    // lineSpacing, unit, rows, top, bottom, first rule, last rule
    [0.85, 27.2, 24, 46, 61.2, 73.2, 698.8],
    [undefined, 32, 21, 37, 51, 69, 709],
    [1, 32, 21, 37, 51, 69, 709],
    [1.25, 40, 16, 53, 67, 93, 693],
  ])('spacing %s gives unit %s, %s rows from %s, %s below', (spacing, unit, rows, top, bottom, first, last) => {
    const u = lineUnit({ lineSpacing: spacing });
    expect(u).toBeCloseTo(unit, 10);
    const m = bodyMetrics(u);
    expect(m.rows).toBe(rows);
    expect(m.top).toBe(top);
    expect(m.bottom).toBeCloseTo(bottom, 9);
    expect(m.top + m.rows * u + m.bottom).toBeCloseTo(760, 9);
    const rules = rulePositions(u);
    expect(rules).toHaveLength(rows);
    expect(rules[0]).toBeCloseTo(first, 9);
    expect(rules[rows - 1]).toBeCloseTo(last, 9);
  });

  it('rules of 32 run from 69 to 709 in steps of 32', () => {
    expect(rulePositions(32)).toEqual(Array.from({ length: 21 }, (_, r) => 69 + 32 * r));
  });

  it('a line unit taller than the band still gives one row', () => {
    expect(bodyMetrics(700)).toEqual({ rows: 1, top: 36 + Math.floor((674 - 700) / 2), bottom: 760 - 23 - 700 });
    expect(rulePositions(700)).toHaveLength(1);
  });
});

describe('pageStyle', () => {
  it('carries the box and the variables, the inset defaulting to 0', () => {
    expect(pageStyle({})).toEqual({
      width: 560,
      height: 760,
      '--line-unit': '32px',
      '--body-top': '37px',
      '--body-bottom': '51px',
      '--margin-inset': '0px',
    });
    expect(pageStyle({ lineSpacing: 1.25, marginInset: -16 })['--margin-inset']).toBe('-16px');
  });

  it('writes the unrounded bottom of spacing 0.85 in its shortest form', () => {
    const s = pageStyle({ lineSpacing: 0.85 });
    const bottom = 760 - 46 - 24 * (32 * 0.85);
    expect(s['--body-bottom']).toBe(`${bottom}px`);
    expect(s['--line-unit']).toBe(`${32 * 0.85}px`);
  });
});

describe('PaperLines', () => {
  it('draws both margin rules and one rule per row at its y', () => {
    const html = renderToStaticMarkup(createElement(PaperLines, { unit: 40, show: true }));
    expect(html).toContain('aria-hidden="true"');
    expect(html.match(/class="margin-rule (left|right)"/g)).toEqual(['class="margin-rule left"', 'class="margin-rule right"']);
    const tops = [...html.matchAll(/class="rule" style="top:([\d.]+)px"/g)].map((m) => Number(m[1]));
    expect(tops).toEqual(rulePositions(40));
  });

  it('is an empty layer when hidden', () => {
    expect(renderToStaticMarkup(createElement(PaperLines, { unit: 32, show: false }))).toBe(
      '<div class="paper-lines" aria-hidden="true"></div>',
    );
  });
});
