export const TYPING_FIELD: string;
export const READ_THEN_WRITE: string;
export function typeUntilDone<T>(
  runInPage: (script: string) => Promise<unknown>,
  windowId: string,
  limitMs?: number,
): Promise<{ bursts: number[][]; result: T; steps: Record<string, number> }>;
export function echoesBetween(bursts: number[][], from: number, to: number): number;
export function largestGap(bursts: number[][], from?: number, to?: number): number;
