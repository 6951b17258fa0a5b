import { describe, expect, it } from 'vitest';
import { BUG_SUBJECT, FEEDBACK_SUBJECT, feedbackMailUrl } from './feedback-mail';

describe('feedbackMailUrl', () => {
  it.each([
    [BUG_SUBJECT, 'mailto:help@example.org?subject=Reporting%20a%20bug'],
    [FEEDBACK_SUBJECT, 'mailto:help@example.org?subject=Feedback%20Suggestion'],
    ['a&b=c?', 'mailto:help@example.org?subject=a%26b%3Dc%3F'],
  ])('writes %j into the subject', (subject, url) => {
    expect(feedbackMailUrl(subject, 'help@example.org')).toBe(url);
  });
});
