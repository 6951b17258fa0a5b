// The application's version order: dotted numbers, then prerelease
// identifiers ordered as semantic versioning orders them. Lenient by design:
// it never fails, so an odd version in a feed still compares.

export interface ParsedVersion {
  /** The numbers of the dotted core; at least one. */
  nums: number[];
  /** The prerelease identifiers, or null when there is no prerelease. */
  pre: string[] | null;
}

/** Leading blanks skipped, then the run of decimal digits; 0 without one. */
export function versionPartValue(part: string): number {
  const digits = /^\s*(\d+)/.exec(part);
  return digits ? Number(digits[1]) : 0;
}

export function parseVersion(text: string): ParsedVersion {
  let s = text.trim();
  if (s.startsWith('v') || s.startsWith('V')) s = s.slice(1);
  const plus = s.indexOf('+');
  if (plus >= 0) s = s.slice(0, plus);
  const dash = s.indexOf('-');
  const core = dash >= 0 ? s.slice(0, dash) : s;
  const pre = dash >= 0 ? s.slice(dash + 1).split('.') : null;
  return { nums: core.split('.').map(versionPartValue), pre };
}

const isNumericId = (id: string) => /^[0-9]+$/.test(id);

/** −1, 0 or 1: the order of two lists of prerelease identifiers. */
export function comparePrereleaseIds(a: string[], b: string[]): -1 | 0 | 1 {
  for (let i = 0; ; i++) {
    if (i >= a.length && i >= b.length) return 0;
    if (i >= a.length) return -1;
    if (i >= b.length) return 1;
    const x = a[i];
    const y = b[i];
    const nx = isNumericId(x);
    const ny = isNumericId(y);
    if (nx && ny) {
      const vx = BigInt(x);
      const vy = BigInt(y);
      if (vx !== vy) return vx < vy ? -1 : 1;
    } else if (nx !== ny) {
      return nx ? -1 : 1;
    } else if (x !== y) {
      return x < y ? -1 : 1;
    }
  }
}

/** −1, 0 or 1 as `a` sorts before, with or after `b`. Never fails. */
export function compareVersions(a: string, b: string): -1 | 0 | 1 {
  const pa = parseVersion(a);
  const pb = parseVersion(b);
  const n = Math.max(pa.nums.length, pb.nums.length);
  for (let i = 0; i < n; i++) {
    const x = pa.nums[i] ?? 0;
    const y = pb.nums[i] ?? 0;
    if (x !== y) return x < y ? -1 : 1;
  }
  if (pa.pre === null && pb.pre === null) return 0;
  if (pb.pre === null) return -1;
  if (pa.pre === null) return 1;
  return comparePrereleaseIds(pa.pre, pb.pre);
}

/**
 * Whether the feed makes the update required: `required` the boolean true,
 * or a text `minimumVersion` above the running version. Wrong types count
 * as absent.
 */
export function isRequiredUpdate(feed: unknown, running: string): boolean {
  if (!feed || typeof feed !== 'object') return false;
  const { required, minimumVersion } = feed as { required?: unknown; minimumVersion?: unknown };
  if (required === true) return true;
  return typeof minimumVersion === 'string' && compareVersions(running, minimumVersion) === -1;
}
