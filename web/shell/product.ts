/** The product's name as the window, the About box and the full-screen bar show it. */
export const PRODUCT_TITLE = 'Vellora: Quillet';

/** The version of the running application; update checks compare against it. */
export const APP_VERSION = '1.0.9';

/** "Vellora: Quillet · Version 1.0.9", shown in the menus and the help panel. */
export function versionLine(): string {
  return `${PRODUCT_TITLE} · Version ${APP_VERSION}`;
}
