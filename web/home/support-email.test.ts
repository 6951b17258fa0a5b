import { describe, expect, it } from 'vitest';
import { SUPPORT_EMAIL, feedbackMailUrl } from './support-email';

describe('feedback mail', () => {
  it('addresses the build-time support address with the subject as a URI component', () => {
    expect(SUPPORT_EMAIL).toMatch(/^[^@\s]+@[^@\s]+$/);
    expect(feedbackMailUrl('Reporting a bug', 'help@example.org')).toBe('mailto:help@example.org?subject=Reporting%20a%20bug');
    expect(feedbackMailUrl('Feedback & ideas?', 'help@example.org')).toBe('mailto:help@example.org?subject=Feedback%20%26%20ideas%3F');
  });
});
