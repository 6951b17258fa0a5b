// The off-screen print root: one read-only sheet per page, drawn as on
// paper. Odd pages are right-hand pages, even pages left-hand ones. The root
// must be a direct child of its screen's top element for the print styles
// to let it, and only it, reach the paper.

import { forwardRef } from 'react';
import type { Notebook, Page } from '../data/records';
import { StaticPage } from '../view/StaticPage';

export interface PrintRootProps {
  notebook: Notebook;
  pages: readonly Page[];
  /** White paper without ruled lines. */
  plain?: boolean;
}

/** The sheets of `pages` for print and PDF export, hidden from assistive technology. */
export const PrintRoot = forwardRef<HTMLDivElement, PrintRootProps>(function PrintRoot({ notebook, pages, plain = false }, ref) {
  return (
    <div ref={ref} className="print-root" data-theme={notebook.theme} aria-hidden="true">
      {pages.map((page) => (
        <div key={page.id} className={plain ? 'print-sheet plain' : 'print-sheet'}>
          <StaticPage page={page} side={page.pageNumber % 2 === 0 ? 'left' : 'right'} notebook={notebook} plain={plain} />
        </div>
      ))}
    </div>
  );
});
