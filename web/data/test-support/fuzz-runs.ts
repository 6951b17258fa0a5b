// How long the property runs go: a short, fixed-seed run in the unit
// suite; `make fuzz` raises the count (QUILLET_FUZZ_RUNS) and picks a new
// seed (QUILLET_FUZZ_SEED) so a long run explores more than the short one.
import type { Parameters } from 'fast-check';

/** Runs and seed for one property; `short` is the unit suite's count. */
export function fuzzRuns(short: number): Pick<Parameters<unknown>, 'numRuns' | 'seed' | 'endOnFailure'> {
  const runs = Number(process.env.QUILLET_FUZZ_RUNS);
  const seed = Number(process.env.QUILLET_FUZZ_SEED);
  return {
    numRuns: Number.isInteger(runs) && runs > 0 ? runs : short,
    seed: Number.isInteger(seed) ? seed : 20_261_216,
    endOnFailure: true,
  };
}

/** The time limit for a property of `short` runs taking about `msPerRun` each on a quiet machine, with room for a loaded one. */
export function fuzzTimeout(short: number, msPerRun: number): number {
  return Math.max(30_000, fuzzRuns(short).numRuns! * msPerRun * 10);
}
