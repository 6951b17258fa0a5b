// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { DateFields, judgeDateFields } from './DateFields';
import { longLocalDate, parseIsoDate } from './dates';

afterEach(cleanup);

/** A stored value that follows what the fields emit, as the page header does. */
function Stored({ initial, onChange }: { initial: string; onChange: (v: string) => void }) {
  const [value, setValue] = useState(initial);
  return (
    <DateFields
      value={value}
      ariaLabel="Entry date"
      onChange={(v) => {
        onChange(v);
        setValue(v);
      }}
    />
  );
}

const field = (part: string) => screen.getByLabelText(`Entry date ${part}`) as HTMLInputElement;
const type = (part: string, text: string) => fireEvent.change(field(part), { target: { value: text } });

describe('parseIsoDate', () => {
  it.each([
    ['2024-03-07', { y: '2024', m: '03', d: '07' }],
    ['2024-5-1', { y: '', m: '', d: '' }],
    ['', { y: '', m: '', d: '' }],
    [' 2024-03-07', { y: '', m: '', d: '' }],
    ['2024-02-31', { y: '2024', m: '02', d: '31' }],
  ])('%j', (text, parts) => expect(parseIsoDate(text)).toEqual(parts));
});

describe('judging the three fields', () => {
  it.each([
    ['7', '3', '19', null],
    ['7', '3', '1999', '1999-03-07'],
    ['00', '3', '1999', '1999-03-01'],
    ['45', '00', '2500', '2200-01-31'],
    ['31', '2', '0000', '2000-02-31'],
    ['5', '6', '1850', '1900-06-05'],
    ['', '', '', ''],
    ['7', '3', '', null],
  ])('day %j month %j year %j gives %j', (d, m, y, out) => expect(judgeDateFields(d, m, y)).toBe(out));
});

describe('DateFields', () => {
  it('renders a labelled group of three numeric fields', () => {
    render(<DateFields value="2024-03-07" onChange={() => {}} ariaLabel="Start date" />);
    const group = screen.getByRole('group', { name: 'Start date' });
    const inputs = group.querySelectorAll('input');
    expect([...inputs].map((i) => [i.className, i.placeholder, i.maxLength, i.inputMode, i.value])).toEqual([
      ['date-field date-field-day', 'DD', 2, 'numeric', '07'],
      ['date-field date-field-month', 'MM', 2, 'numeric', '03'],
      ['date-field date-field-year', 'YYYY', 4, 'numeric', '2024'],
    ]);
    expect(group.querySelectorAll('.date-sep')).toHaveLength(2);
    cleanup();
    render(<DateFields value="" onChange={() => {}} />);
    expect(screen.getByLabelText('day')).toBeTruthy();
  });

  it('emits once the year has four digits and keeps the fields as typed', () => {
    const onChange = vi.fn();
    render(<Stored initial="" onChange={onChange} />);
    type('day', '7');
    type('month', '3');
    type('year', '19');
    expect(onChange).not.toHaveBeenCalled();
    type('year', '1999');
    expect(onChange).toHaveBeenCalledExactlyOnceWith('1999-03-07');
    expect([field('day').value, field('month').value]).toEqual(['7', '3']);
  });

  it('keeps only digits and moves on after two digits of day and month', () => {
    render(<Stored initial="" onChange={() => {}} />);
    type('day', '1a2b3');
    expect(field('day').value).toBe('12');
    expect(document.activeElement).toBe(field('month'));
    type('month', '04');
    expect(document.activeElement).toBe(field('year'));
  });

  it('Backspace in an empty year goes back to the month, in an empty month to the day', () => {
    render(<Stored initial="" onChange={() => {}} />);
    field('year').focus();
    fireEvent.keyDown(field('year'), { key: 'Backspace' });
    expect(document.activeElement).toBe(field('month'));
    fireEvent.keyDown(field('month'), { key: 'Backspace' });
    expect(document.activeElement).toBe(field('day'));
  });

  it('clearing all fields of a stored date emits "", clearing only the year keeps it', () => {
    const onChange = vi.fn();
    render(<Stored initial="2024-03-07" onChange={onChange} />);
    type('year', '');
    expect(onChange).not.toHaveBeenCalled();
    type('day', '');
    type('month', '');
    expect(onChange).toHaveBeenCalledExactlyOnceWith('');
  });

  it('refills from a new value it did not emit, and shows an odd value as empty fields', () => {
    const { rerender } = render(<DateFields value="2024-03-07" onChange={() => {}} ariaLabel="Entry date" />);
    rerender(<DateFields value="2025-12-01" onChange={() => {}} ariaLabel="Entry date" />);
    expect([field('day').value, field('month').value, field('year').value]).toEqual(['01', '12', '2025']);
    rerender(<DateFields value="2024-5-1" onChange={() => {}} ariaLabel="Entry date" />);
    expect([field('day').value, field('month').value, field('year').value]).toEqual(['', '', '']);
  });
});

describe('longLocalDate', () => {
  it.each(['2024-13-01', '2024-00-10', 'abcd-ef-gh', 'garbage', ''])('shows %j as an empty line instead of throwing', (date) => {
    expect(longLocalDate(date, 'en-GB')).toBe('');
  });

  it('spells a real date out in the locale', () => {
    expect(longLocalDate('2024-03-07', 'en-GB')).toBe('7 March 2024');
  });
});
