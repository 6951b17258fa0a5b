// What a live page draws above and beside its text: the floats the text runs
// around, the placed shapes, the placed pictures and the ink. The notebook
// view owns those layers and hands them to the page editor, which only puts
// them in their places; so the view depends on the editor and never the
// other way round.

import type { ComponentType } from 'react';
import type { Page, PlacedShape } from '../data/records';

/** The properties of a layer of placed objects on one page. */
export interface ObjectLayerProps {
  page: Page;
  facingPage?: Page | null;
  /** Objects take pointer input (the pen is off). */
  interactive: boolean;
}

/** The layers of one live page, in the order the page draws them. */
export interface PageLayers {
  /** Inside the editor wrap, before the text: floats around wrapping shapes; `wrapTop` is the wrap's page y. */
  WrapFloats: ComponentType<{ shapes: readonly PlacedShape[]; wrapTop: number }>;
  ShapeLayer: ComponentType<ObjectLayerProps>;
  ImageLayer: ComponentType<ObjectLayerProps>;
  InkLayer: ComponentType<{ page: Page }>;
}
