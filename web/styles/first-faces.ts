// The faces the shelf draws first. The start page starts their loads
// while the main script loads, and the interface waits for them before its first
// render, so the first text is drawn once, in its own face.

export interface FirstFace {
  family: string;
  weight: number;
}

export const FIRST_FACES: readonly FirstFace[] = [
  { family: 'Inter', weight: 400 },
  { family: 'Inter', weight: 500 },
  { family: 'Inter', weight: 600 },
  { family: 'Caveat', weight: 500 },
  { family: 'Caveat', weight: 700 },
];

/** The face as `document.fonts.load` takes it. */
export function faceQuery(face: FirstFace): string {
  return `${face.weight} 16px ${face.family}`;
}
