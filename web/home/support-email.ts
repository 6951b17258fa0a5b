// The support address the feedback links write to, a setting of the build
// (QUILLET_SUPPORT_EMAIL when the web part is built; see vite.config.ts).

declare const __QUILLET_SUPPORT_EMAIL__: string;

export const SUPPORT_EMAIL: string = __QUILLET_SUPPORT_EMAIL__;

/** "mailto:" the support address with the subject percent-encoded. */
export function feedbackMailUrl(subject: string, address: string = SUPPORT_EMAIL): string {
  return `mailto:${address}?subject=${encodeURIComponent(subject)}`;
}
