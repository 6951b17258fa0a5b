/** The product's name as the window and the About box show it. */
export const PRODUCT_TITLE = 'Vellora: Quillet';
