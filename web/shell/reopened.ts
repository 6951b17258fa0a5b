// The shell loads the page again when its web process ended unexpectedly,
// with "reopened=1" in the address, so the page can say what happened.

/** The notice of a page the shell loaded again after its process ended. */
export const REOPENED_NOTICE = 'Quillet stopped unexpectedly and has been reopened.';

/** The notice for the page's address query; empty when it was not reopened. */
export function reopenedNotice(search: string): string {
  return new URLSearchParams(search).get('reopened') === '1' ? REOPENED_NOTICE : '';
}

/** Drops the marker from the address, so a later reload does not say it again. */
export function forgetReopened(): void {
  const url = new URL(window.location.href);
  if (!url.searchParams.has('reopened')) return;
  url.searchParams.delete('reopened');
  window.history.replaceState(window.history.state, '', url);
}
