// The toolbar's own line icons, drawn on a 24-unit box in the text colour.

import type { ReactNode } from 'react';
import type { ShapeIcon } from './toolbar-tables';

function Icon({ children, width = 1.8, cls = true }: { children: ReactNode; width?: number; cls?: boolean }) {
  return (
    <svg
      className={cls ? 'tb-icon' : undefined}
      width={18}
      height={18}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={width}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {children}
    </svg>
  );
}

export const ImageIcon = () => (
  <Icon>
    <rect x="3" y="4" width="18" height="16" rx="2" />
    <circle cx="9" cy="9.5" r="1.8" />
    <path d="M3 18l6-5 4 3 3-2 5 4" />
  </Icon>
);

export const CalendarIcon = () => (
  <Icon>
    <rect x="3.5" y="5" width="17" height="15" rx="2" />
    <path d="M3.5 10h17M8 3v4M16 3v4" />
  </Icon>
);

export const BinIcon = () => (
  <Icon>
    <path d="M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13M10 11v6M14 11v6" />
  </Icon>
);

export const NoteIcon = () => (
  <Icon>
    <path d="M4 4h16v11l-5 5H4z" />
    <path d="M15 20v-5h5" />
  </Icon>
);

export const HighlighterIcon = () => (
  <Icon>
    <path d="M14 4l6 6-8 8H8v-4z" />
    <path d="M8 18l-3 3h6M11 7l6 6" />
  </Icon>
);

export const EraserIcon = () => (
  <Icon width={1.7} cls={false}>
    <path d="M7 17l-3-3 9-9 7 7-5 5z" />
    <path d="M9.5 9.5l5 5M4 21h16" />
  </Icon>
);

export const PenIcon = () => (
  <Icon width={1.7} cls={false}>
    <path d="M4 20l4-1 11-11-3-3L5 16z" />
    <path d="M14 7l3 3" />
  </Icon>
);

/** A shapes-menu drawing in its 24 × 24 box. */
export function ShapeMenuIcon({ icon }: { icon: ShapeIcon }) {
  let body: ReactNode;
  switch (icon.type) {
    case 'rect':
      body = <rect x={icon.x} y={icon.y} width={icon.width} height={icon.height} rx={icon.radius || undefined} />;
      break;
    case 'ellipse':
      body = <ellipse cx={icon.cx} cy={icon.cy} rx={icon.rx} ry={icon.ry} />;
      break;
    case 'polygon':
      body = <polygon points={icon.points} />;
      break;
    case 'path':
      body = <path d={icon.d} />;
      break;
    case 'line':
      body = <line x1={icon.x1} y1={icon.y1} x2={icon.x2} y2={icon.y2} />;
      break;
  }
  return (
    <svg
      width={24}
      height={24}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {body}
    </svg>
  );
}
