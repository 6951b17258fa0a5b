// The two feedback links write a new mail to the support address; nothing
// is sent until the user sends it from their mail program.

import { isDesktopApp } from '../shell/native';
import { openInSystemBrowser } from '../shell/shell-api';

/** The support address the feedback links write to (a build setting). */
export const SUPPORT_EMAIL = 'support@quillet.app';

export const BUG_SUBJECT = 'Reporting a bug';
export const FEEDBACK_SUBJECT = 'Feedback Suggestion';

/** "mailto:{address}?subject={subject}", the subject percent-encoded. */
export function feedbackMailUrl(subject: string, address = SUPPORT_EMAIL): string {
  return `mailto:${address}?subject=${encodeURIComponent(subject)}`;
}

/** Opens a new mail with `subject`: the system's mail program in the app, the page's mail link in a browser. */
export async function openFeedbackMail(subject: string): Promise<void> {
  const url = feedbackMailUrl(subject);
  if (isDesktopApp()) {
    try {
      await openInSystemBrowser(url);
    } catch {
      // No mail program to hand the address to; there is nothing else to try.
    }
    return;
  }
  window.location.href = url;
}
