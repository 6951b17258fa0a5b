// The product's title and version come from package.json, which the native
// build reads too, so the window, the binary and the page never disagree.
import { productName, version } from '../../package.json';

/** The product's name as the window, the About box and the full-screen bar show it. */
export const PRODUCT_TITLE: string = productName;

/** The version of the running application; update checks compare against it. */
export const APP_VERSION: string = version;

/** "Vellora: Quillet · Version 1.0.9", shown in the menus and the help panel. */
export function versionLine(): string {
  return `${PRODUCT_TITLE} · Version ${APP_VERSION}`;
}
