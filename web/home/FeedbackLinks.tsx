import { isDesktopApp } from '../shell/native';
import { openExternalUrl } from '../shell/open-external';
import { feedbackMailUrl, SUPPORT_EMAIL } from './support-email';

/**
 * A new mail to the support address: through the system's mail program in
 * the desktop app, by navigating to the address in a browser. A failure to
 * hand it over is not reported.
 */
export function openFeedbackMail(subject: string): void {
  const url = feedbackMailUrl(subject);
  if (isDesktopApp()) {
    void openExternalUrl(url);
    return;
  }
  try {
    window.location.href = url;
  } catch {
    // Nothing more to try.
  }
}

/** "Report a bug" and "Send feedback". */
export function FeedbackLinks({ className = 'link-btn', onDone }: { className?: string; onDone?: () => void }) {
  const send = (subject: string) => () => {
    onDone?.();
    openFeedbackMail(subject);
  };
  const tip = `Email ${SUPPORT_EMAIL}`;
  return (
    <>
      <button type="button" className={className} title={tip} onClick={send('Reporting a bug')}>
        Report a bug
      </button>
      <button type="button" className={className} title={tip} onClick={send('Feedback Suggestion')}>
        Send feedback
      </button>
    </>
  );
}
