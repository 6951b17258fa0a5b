import { describe, expect, it } from 'vitest';
import { createTurner, type TurnPorts } from './spread-turn';

/** A turner over a notebook of `count` pages on `spread`, recording what it does. */
function rig(count: number | null, spread = 0, over: Partial<TurnPorts> = {}) {
  const log: string[] = [];
  const state = { count, spread, pending: null as null | (() => void), reduce: false };
  const turner = createTurner({
    count: () => state.count,
    spread: () => state.spread,
    reduceMotion: () => state.reduce,
    leave: () => log.push('leave'),
    appendPage: async () => {
      log.push('append');
      if (state.count !== null) state.count++;
    },
    show: (to) => {
      log.push(`show ${to}`);
      state.spread = to;
    },
    setLeaf: (leaf) => log.push(leaf ? `leaf ${leaf.dir} ${leaf.to}` : 'leaf off'),
    sleep: async (ms) => void log.push(`sleep ${ms}`),
    later: (ms, fn) => {
      log.push(`later ${ms}`);
      state.pending = fn;
    },
    ...over,
  });
  return { turner, log, state };
}

describe('page turn', () => {
  it('pauses, runs the leaf for 720 ms and drops requests meanwhile', async () => {
    const { turner, log, state } = rig(6, 0);
    await turner.turnTo(1);
    await turner.turnTo(2);
    expect(turner.turning).toBe(true);
    state.pending!();
    expect(turner.turning).toBe(false);
    expect(log).toEqual(['leave', 'sleep 60', 'leaf next 1', 'later 720', 'show 1', 'leaf off']);
  });

  it('appends two pages past the end and lands on the new last spread', async () => {
    const { turner, log, state } = rig(4, 1);
    state.reduce = true;
    await turner.turnTo(7);
    expect(log).toEqual(['leave', 'append', 'append', 'sleep 60', 'show 2']);
    expect(state.count).toBe(6);
  });

  it.each([
    ['the page list is not loaded', null, 0, 1],
    ['the target is on show', 4, 1, 1],
    ['the target is before the first spread', 4, 0, -1],
  ])('drops the request when %s', async (_name, count, spread, target) => {
    const { turner, log } = rig(count, spread);
    await turner.turnTo(target);
    expect(log).toEqual([]);
  });

  it('stays on its spread and can turn again after a failed append', async () => {
    let fail = true;
    const { turner, log, state } = rig(2, 0, {
      appendPage: async () => {
        if (fail) throw new Error('disk full');
        state.count!++;
      },
    });
    state.reduce = true;
    await turner.turnTo(1);
    expect(turner.turning).toBe(false);
    expect(state.spread).toBe(0);
    fail = false;
    await turner.turnTo(1);
    expect(state.spread).toBe(1);
    expect(log).toEqual(['leave', 'leave', 'sleep 60', 'show 1']);
  });

  it('says when a turn is accepted and when it has ended, with the leaf, without it and after a failure', async () => {
    const seen: boolean[] = [];
    const { turner, state } = rig(4, 0, {
      turningChanged: (on) => seen.push(on),
      appendPage: async () => {
        throw new Error('disk full');
      },
    });
    const turn = turner.turnTo(1);
    expect(seen).toEqual([true]);
    await turn;
    expect(seen).toEqual([true]);
    state.pending!();
    expect(seen).toEqual([true, false]);
    state.reduce = true;
    await turner.turnTo(0);
    expect(seen).toEqual([true, false, true, false]);
    await turner.turnTo(3);
    expect(seen).toEqual([true, false, true, false, true, false]);
    expect(state.spread).toBe(0);
  });
});
