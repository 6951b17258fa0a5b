// Notebook links: "quillet://open/<id>" names a notebook to show. Only the
// first link of a delivery counts, the scheme is compared case-sensitively
// and whatever follows the id (a query, a fragment, a slash) is ignored.

const NOTEBOOK_LINK = /^quillet:\/\/open\/([A-Za-z0-9-]+)/;

/** The sentence shown when a link names a notebook that is gone or in the Trash. */
export const LINK_NOT_FOUND = 'That notebook is not on this computer (it may have been deleted or not restored yet).';

/** The notebook id of the first link in `urls`, or null when it is not a notebook link. */
export function notebookIdOfLinks(urls: readonly string[] | null | undefined): string | null {
  const first = urls?.[0] ?? '';
  return NOTEBOOK_LINK.exec(typeof first === 'string' ? first : '')?.[1] ?? null;
}
