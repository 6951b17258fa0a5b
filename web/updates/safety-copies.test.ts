import { describe, expect, it } from 'vitest';
import { distinctBackupNames, safetyBackupName, safetyBackupStamp, saveSafetyCopies, type SafetyCopyPorts } from './safety-copies';

const ID = '3f2a9c11-2222-4333-8444-555566667777';

describe('safety copy names', () => {
  it('stamps the local time and the version', () => {
    expect(safetyBackupStamp(new Date(2026, 11, 14, 18, 5, 9), '1.0.9')).toBe('20261214T180509-from-1.0.9');
    expect(safetyBackupStamp(new Date(2026, 0, 2, 3, 4, 5), '1.0.9')).toBe('20260102T030405-from-1.0.9');
  });

  it.each([
    ['  Garden plans  ', 'Garden plans-3f2a9c'],
    ['Été 2026', 'Été 2026-3f2a9c'],
    ['   ', 'Untitled-3f2a9c'],
    ['a'.repeat(70), `${'a'.repeat(60)}-3f2a9c`],
    ['😀'.repeat(61), `${'😀'.repeat(60)}-3f2a9c`],
    [`${'a'.repeat(59)} b`, `${'a'.repeat(59)}-3f2a9c`],
    ['.hidden', '.hidden-3f2a9c'],
    ['bad\uD800half', 'bad_half-3f2a9c'],
  ])('names %j', (title, want) => {
    expect(safetyBackupName(title, ID)).toBe(want);
  });

  it('gives notebooks whose stored names coincide distinct names', () => {
    expect(distinctBackupNames(['Trip-3f2a9c', 'Trip-3f2a9c', 'Trip-3f2a9c', 'Other-3f2a9c'])).toEqual([
      'Trip-3f2a9c',
      'Trip-3f2a9c-2',
      'Trip-3f2a9c-3',
      'Other-3f2a9c',
    ]);
    // "Été" and "Ûté" are both stored as "_t_".
    expect(distinctBackupNames(['Été-3f2a9c', 'Ûté-3f2a9c'])).toEqual(['Été-3f2a9c', 'Ûté-3f2a9c-2']);
  });
});

describe('saveSafetyCopies', () => {
  function ports(notebooks: { id: string; title: string }[], failOn?: string) {
    const written: { name: string; stamp: string; text: string }[] = [];
    const p: SafetyCopyPorts = {
      notebooks: async () => notebooks,
      buildBackup: async (id) => new Blob([`{"id":"${id}"}`]),
      writeCopy: async (bytes, stamp, name) => {
        if (name.startsWith(failOn ?? '\0')) throw 'Could not write x: No space left on device (os error 28)';
        written.push({ name, stamp, text: new TextDecoder().decode(bytes) });
        return '/folder';
      },
      now: () => new Date(2026, 11, 14, 18, 5, 9),
    };
    return { p, written };
  }

  it('writes one copy per notebook into one stamp folder, same titles apart', async () => {
    const { p, written } = ports([
      { id: 'aaaaaa-1', title: 'Trip' },
      { id: 'aaaaaa-2', title: 'Trip' },
      { id: 'bbbbbb-3', title: 'Home' },
    ]);
    await saveSafetyCopies(p);
    expect(written).toEqual([
      { name: 'Trip-aaaaaa', stamp: '20261214T180509-from-1.0.9', text: '{"id":"aaaaaa-1"}' },
      { name: 'Trip-aaaaaa-2', stamp: '20261214T180509-from-1.0.9', text: '{"id":"aaaaaa-2"}' },
      { name: 'Home-bbbbbb', stamp: '20261214T180509-from-1.0.9', text: '{"id":"bbbbbb-3"}' },
    ]);
  });

  it('stops at the first failure and writes nothing after it', async () => {
    const { p, written } = ports(
      [
        { id: 'aaaaaa', title: 'A' },
        { id: 'bbbbbb', title: 'B' },
        { id: 'cccccc', title: 'C' },
      ],
      'B',
    );
    await expect(saveSafetyCopies(p)).rejects.toBe('Could not write x: No space left on device (os error 28)');
    expect(written.map((w) => w.name)).toEqual(['A-aaaaaa']);
  });
});
