// A page drawn read-only: the faces of a turning page, the halves of the
// spread during a turn and the sheets of print and PDF export. It uses the
// live page's classes and geometry so the stylesheet draws both alike. The
// page's HTML comes from stored records (possibly restored from a file), so
// it goes through the one sanitiser profile before it is shown.

import { useMemo, type CSSProperties } from 'react';
import { pageFieldVisible, shapesOf, type Notebook, type Page, type PlacedImage, type PlacedShape } from '../data/records';
import { sanitizeHtml } from '../data/sanitize';
import { longLocalDate } from '../editor/dates';
import { lineUnit, pageStyle } from '../editor/page-geometry';
import { PaperLines } from '../editor/PaperLines';
import { objectBox } from './object-box';
import { ShapeView } from './ShapeView';
import { useKeyedObjectUrl } from './useKeyedObjectUrl';
import { WrapFloats } from './WrapFloats';

export interface StaticPageProps {
  page: Page;
  side: 'left' | 'right';
  notebook: Notebook;
  /** White paper without ruled lines. */
  plain?: boolean;
}

// The pages of a turn are drawn again at the next turn in other places (the
// page that lands on the left becomes the front face of the turn back), and
// sanitising parses the whole page: the last few results are kept.
const CLEAN_KEPT = 8;
const cleaned = new Map<string, string>();
function cleanHtml(html: string): string {
  let clean = cleaned.get(html);
  if (clean === undefined) {
    clean = sanitizeHtml(html);
    if (cleaned.size >= CLEAN_KEPT) cleaned.delete(cleaned.keys().next().value!);
  } else {
    cleaned.delete(html);
  }
  cleaned.set(html, clean);
  return clean;
}

function StaticShape({ shape }: { shape: PlacedShape }) {
  return (
    <div className="page-shape-wrap" style={objectBox(shape)}>
      <ShapeView shape={shape} />
    </div>
  );
}

function StaticPicture({ image }: { image: PlacedImage }) {
  const url = useKeyedObjectUrl(image.blob, `${image.id}:${image.blob?.size ?? 0}`);
  if (!url) return null;
  return <img className="page-image" src={url} alt="" style={objectBox(image)} />;
}

function StaticInk({ page }: { page: Page }) {
  const url = useKeyedObjectUrl(page.ink, `${page.id}:ink:${page.ink?.size ?? 0}`);
  if (!url) return null;
  return <img className="ink-static" src={url} alt="" />;
}

/** One page drawn read-only with everything the user put on it. */
export function StaticPage({ page, side, notebook, plain = false }: StaticPageProps) {
  const html = useMemo(() => cleanHtml(page.contentHTML ?? ''), [page.contentHTML]);
  const shapes = shapesOf(page);
  const showDate = pageFieldVisible.date(page);
  const showTitle = pageFieldVisible.title(page);
  const showTags = pageFieldVisible.tags(page);
  const tags = page.tags ?? [];
  const classes = ['page', side, plain ? 'plain' : ''].filter(Boolean).join(' ');
  return (
    <div className={classes} style={pageStyle(notebook) as CSSProperties}>
      {!plain && <PaperLines unit={lineUnit(notebook)} show={notebook.showRuledLines ?? true} />}
      <div className={showTags ? 'page-body has-tags' : 'page-body'}>
        {showDate && <div className="page-meta-row page-date">{longLocalDate(page.date)}</div>}
        {showTitle && <div className="page-meta-row page-title-static">{page.title}</div>}
        <div className="editor-wrap">
          <WrapFloats shapes={shapes} />
          <div className="tiptap-content">
            <div className="ProseMirror" dangerouslySetInnerHTML={{ __html: html }} />
          </div>
        </div>
      </div>
      {showTags && tags.length > 0 && <div className="page-tags-row page-tags-static">{tags.join(', ')}</div>}
      {shapes.map((shape) => (
        <StaticShape key={shape.id} shape={shape} />
      ))}
      {(page.images ?? []).map((image) => (
        <StaticPicture key={image.id} image={image} />
      ))}
      {page.ink && <StaticInk page={page} />}
      <div className="page-number">{page.pageNumber}</div>
      {page.bookmarked && <div className="ribbon" />}
      <div className="page-shade" />
    </div>
  );
}
