// The object layers of a live page, as the notebook view hands them to each
// page editor.

import type { PageLayers } from '../editor/page-layers';
import { ImageLayer } from './ImageLayer';
import { InkLayer } from './InkLayer';
import { ShapeLayer } from './ShapeLayer';
import { WrapFloats } from './WrapFloats';

export const LIVE_PAGE_LAYERS: PageLayers = { WrapFloats, ShapeLayer, ImageLayer, InkLayer };
