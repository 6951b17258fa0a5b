import { rulePositions } from './page-geometry';

export interface PaperLinesProps {
  /** Line unit in page units. */
  unit: number;
  /** The notebook's `showRuledLines` (absent means true). */
  show: boolean;
}

/** The ruled layer of a page: margin rules and one rule per row, or nothing when hidden. */
export function PaperLines({ unit, show }: PaperLinesProps) {
  return (
    <div className="paper-lines" aria-hidden="true">
      {show && (
        <>
          <div className="margin-rule left" />
          <div className="margin-rule right" />
          {rulePositions(unit).map((y) => (
            <div key={y} className="rule" style={{ top: `${y}px` }} />
          ))}
        </>
      )}
    </div>
  );
}
