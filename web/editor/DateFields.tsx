// Day, month and year fields for a calendar date. The fields keep what the
// user typed (a day typed as 3 shows 3, not 03) as long as the stored value
// is the one they emitted; any other value refills them.

import { useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { parseIsoDate } from './dates';

export interface DateFieldsProps {
  /** "YYYY-MM-DD" or "". */
  value: string;
  onChange: (date: string) => void;
  ariaLabel?: string;
}

type Field = 'd' | 'm' | 'y';

const MAX_LENGTH: Record<Field, number> = { d: 2, m: 2, y: 4 };

function clamp(n: number, lo: number, hi: number, zero: number): number {
  if (n === 0) return zero;
  return Math.min(hi, Math.max(lo, n));
}

/**
 * The date the three fields make, "" when all are empty, or null when they
 * make nothing to store yet. Day 31 is not checked against the month.
 */
export function judgeDateFields(d: string, m: string, y: string): string | null {
  if (d !== '' && m !== '' && y.length === 4) {
    const day = clamp(Number(d), 1, 31, 1);
    const month = clamp(Number(m), 1, 12, 1);
    const year = clamp(Number(y), 1900, 2200, 2000);
    return `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
  }
  if (d === '' && m === '' && y === '') return '';
  return null;
}

/** Three input fields for day, month and year. */
export function DateFields({ value, onChange, ariaLabel }: DateFieldsProps) {
  const [fields, setFields] = useState(() => parseIsoDate(value));
  const lastEmitted = useRef<string | null>(null);
  const refs = { d: useRef<HTMLInputElement>(null), m: useRef<HTMLInputElement>(null), y: useRef<HTMLInputElement>(null) };

  useEffect(() => {
    if (lastEmitted.current !== null && value === lastEmitted.current) return;
    lastEmitted.current = null;
    setFields(parseIsoDate(value));
  }, [value]);

  const focusField = (field: Field) => {
    const el = refs[field].current;
    if (!el) return;
    el.focus();
    el.select();
  };

  const change = (field: Field) => (e: ChangeEvent<HTMLInputElement>) => {
    const text = e.target.value.replace(/\D/g, '').slice(0, MAX_LENGTH[field]);
    const next = { ...fields, [field]: text };
    setFields(next);
    const date = judgeDateFields(next.d, next.m, next.y);
    if (date !== null && !(date === '' && value === '')) {
      lastEmitted.current = date;
      onChange(date);
    }
    if (text.length === 2 && field === 'd') focusField('m');
    else if (text.length === 2 && field === 'm') focusField('y');
  };

  const keyDown = (field: Field) => (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== 'Backspace' || fields[field] !== '') return;
    if (field === 'm') {
      e.preventDefault();
      focusField('d');
    } else if (field === 'y') {
      e.preventDefault();
      focusField('m');
    }
  };

  const label = (part: string) => (ariaLabel ? `${ariaLabel} ${part}` : part);
  const input = (field: Field, part: string, placeholder: string) => (
    <input
      ref={refs[field]}
      type="text"
      className={`date-field date-field-${part}`}
      inputMode="numeric"
      autoComplete="off"
      placeholder={placeholder}
      maxLength={MAX_LENGTH[field]}
      aria-label={label(part)}
      value={fields[field]}
      onChange={change(field)}
      onKeyDown={keyDown(field)}
      onFocus={(e) => e.currentTarget.select()}
    />
  );

  return (
    <div className="date-fields" role="group" aria-label={ariaLabel}>
      {input('d', 'day', 'DD')}
      <span className="date-sep">/</span>
      {input('m', 'month', 'MM')}
      <span className="date-sep">/</span>
      {input('y', 'year', 'YYYY')}
    </div>
  );
}
