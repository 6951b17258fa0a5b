import { BUG_SUBJECT, FEEDBACK_SUBJECT, openFeedbackMail, SUPPORT_EMAIL } from './feedback-mail';

export interface FeedbackLinksProps {
  /** The buttons' class; "link-btn" unless given. */
  className?: string;
  /** Called before the mail opens (a menu closes itself with it). */
  onDone?: () => void;
}

/** "Report a bug" and "Send feedback", each writing a mail to the support address. */
export function FeedbackLinks({ className = 'link-btn', onDone }: FeedbackLinksProps) {
  const open = (subject: string) => {
    onDone?.();
    void openFeedbackMail(subject);
  };
  const tooltip = `Email ${SUPPORT_EMAIL}`;
  return (
    <>
      <button type="button" className={className} title={tooltip} onClick={() => open(BUG_SUBJECT)}>
        Report a bug
      </button>
      <button type="button" className={className} title={tooltip} onClick={() => open(FEEDBACK_SUBJECT)}>
        Send feedback
      </button>
    </>
  );
}
