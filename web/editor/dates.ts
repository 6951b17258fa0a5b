// Calendar dates as the records keep them: "YYYY-MM-DD" or "" for none, with
// no time zone. Whether the date exists in the calendar is not examined here.

export interface DateParts {
  y: string;
  m: string;
  d: string;
}

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The three digit strings of a ten-character date; three empty strings for any other text. */
export function parseIsoDate(text: string): DateParts {
  const match = typeof text === 'string' ? ISO_DATE.exec(text) : null;
  if (!match) return { y: '', m: '', d: '' };
  return { y: match[1], m: match[2], d: match[3] };
}

/** The value a page's date row hands to its date fields: the date unchanged. */
export function pageDateValue(date: string): string {
  return date;
}

const LONG_DATE: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'long', year: 'numeric' };
// Making a formatter costs far more than using one, and every page drawn
// read-only (four at each page turn) formats its date.
const longDateFormats = new Map<string | undefined, Intl.DateTimeFormat>();

/**
 * The date read as local midnight, in the user's locale with the month
 * spelled out; "" for no date and for text the engine cannot read as a date
 * (month 13, letters), so one odd restored page never breaks a drawing.
 */
export function longLocalDate(date: string, locale?: string): string {
  if (!date) return '';
  const when = new Date(`${date}T00:00:00`);
  if (Number.isNaN(when.getTime())) return '';
  let format = longDateFormats.get(locale);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, LONG_DATE);
    longDateFormats.set(locale, format);
  }
  return format.format(when);
}
