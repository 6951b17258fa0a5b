import type { PlacedShape } from '../data/records';
import { NoteFace } from './NoteFace';
import { HEART_PATH, polygonPoints } from './shape-geometry';

/** One placed shape filling its parent box; the outline stays 3 units wide however the box is stretched. */
export function ShapeView({ shape }: { shape: PlacedShape }) {
  if (shape.kind === 'note') return <NoteFace shape={shape} />;
  if (shape.kind === 'line') return <div className="shape-line" style={{ background: shape.color }} />;
  const stroke = {
    fill: 'none',
    stroke: shape.color,
    strokeWidth: 3,
    strokeLinejoin: 'round' as const,
    vectorEffect: 'non-scaling-stroke' as const,
  };
  let outline;
  switch (shape.kind) {
    case 'rectangle':
      outline = <rect x={2} y={2} width={96} height={96} {...stroke} />;
      break;
    case 'rounded':
      outline = <rect x={2} y={2} width={96} height={96} rx={18} {...stroke} />;
      break;
    case 'ellipse':
      outline = <ellipse cx={50} cy={50} rx={48} ry={48} {...stroke} />;
      break;
    case 'heart':
      outline = <path d={HEART_PATH} {...stroke} />;
      break;
    default:
      outline = <polygon points={polygonPoints(shape.kind)} {...stroke} />;
  }
  return (
    <svg className="shape-svg" viewBox="0 0 100 100" preserveAspectRatio="none">
      {outline}
    </svg>
  );
}
