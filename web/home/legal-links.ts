// The addresses of the privacy-policy and terms-of-use pages, settings of
// the build (QUILLET_PRIVACY_POLICY_URL and QUILLET_TERMS_OF_USE_URL when
// the web part is built; see vite.config.ts).

declare const __QUILLET_PRIVACY_POLICY_URL__: string;
declare const __QUILLET_TERMS_OF_USE_URL__: string;

export const PRIVACY_POLICY_URL: string = __QUILLET_PRIVACY_POLICY_URL__;
export const TERMS_OF_USE_URL: string = __QUILLET_TERMS_OF_USE_URL__;
