import { describe, expect, it } from 'vitest';
import { NOT_A_BACKUP, BACKUP_DAMAGED } from '../files/backup-format';
import { PICTURE_DAMAGED } from '../files/picture-data-url';
import { restoreFailure, restoreOutcome, skippedName, type RestoreBatch, type RestoreFailure } from './restore-outcome';

const nb = (title: string) => ({ id: `id-${title}`, title });
const notBackup = (name: string): RestoreFailure => ({ name, reason: null });

describe('restoreOutcome', () => {
  const cases: { name: string; batch: RestoreBatch; files: number; kind: string; text?: string }[] = [
    {
      name: 'one valid file opens its notebook',
      batch: { restored: [nb('Diary')], skipped: [], failed: [] },
      files: 1,
      kind: 'open',
    },
    {
      name: 'one invalid file',
      batch: { restored: [], skipped: [], failed: [notBackup('notes.txt')] },
      files: 1,
      kind: 'error',
      text: 'This is not a Vellora backup file. Please select a .diary file.',
    },
    {
      name: 'two invalid files name both',
      batch: { restored: [], skipped: [], failed: [notBackup('a.txt'), notBackup('b.diary')] },
      files: 2,
      kind: 'error',
      text: 'None of these are Vellora backup files: a.txt, b.diary. Please select .diary files.',
    },
    {
      name: 'valid, invalid and skipped',
      batch: { restored: [nb('Trip')], skipped: ['Diary'], failed: [notBackup('photo.png')] },
      files: 3,
      kind: 'error',
      text:
        'Restored 1: Trip. Skipped photo.png because it is not a Vellora backup file. Please select .diary files.' +
        ' Skipped 1 that was already here: Diary.',
    },
    {
      name: 'two invalid beside a skipped one, nothing restored',
      batch: { restored: [], skipped: ['Diary'], failed: [notBackup('a.txt'), notBackup('b.txt')] },
      files: 3,
      kind: 'error',
      text:
        'Restored 0. Skipped a.txt, b.txt because they are not Vellora backup files. Please select .diary files.' +
        ' Skipped 1 that was already here: Diary.',
    },
    {
      name: 'only skipped',
      batch: { restored: [], skipped: ['Diary'], failed: [] },
      files: 1,
      kind: 'note',
      text: 'Nothing was added. Skipped 1 that was already here: Diary.',
    },
    {
      name: 'two restored and two skipped',
      batch: { restored: [nb('A'), nb('B')], skipped: ['C', 'D'], failed: [] },
      files: 4,
      kind: 'note',
      text: 'Restored 2 notebooks: A, B. Skipped 2 that were already here: C, D.',
    },
    {
      name: 'one restored beside a skipped one is a note, not an open',
      batch: { restored: [nb('A')], skipped: ['B'], failed: [] },
      files: 2,
      kind: 'note',
      text: 'Restored 1 notebook: A. Skipped 1 that was already here: B.',
    },
    {
      name: 'a damaged backup is named with its own sentence',
      batch: { restored: [], skipped: [], failed: [{ name: 'trip.diary', reason: PICTURE_DAMAGED }] },
      files: 1,
      kind: 'error',
      text: `Could not restore trip.diary: ${PICTURE_DAMAGED}`,
    },
    {
      name: 'a damaged backup beside a non-backup and a restored one',
      batch: {
        restored: [nb('A')],
        skipped: [],
        failed: [notBackup('x.txt'), { name: 'y.diary', reason: BACKUP_DAMAGED }],
      },
      files: 3,
      kind: 'error',
      text:
        'Restored 1: A. Skipped x.txt because it is not a Vellora backup file. Please select .diary files.' +
        ` Could not restore y.diary: ${BACKUP_DAMAGED}`,
    },
  ];
  it.each(cases)('$name', ({ batch, files, kind, text }) => {
    const out = restoreOutcome(batch, files);
    expect(out.kind).toBe(kind);
    if (out.kind === 'open') expect(out.notebook).toBe(batch.restored[0]);
    else expect(out.text).toBe(text);
  });
});

describe('restoreFailure', () => {
  it.each([
    ['the not-a-backup refusal', new Error(NOT_A_BACKUP), null],
    ['a damaged picture', new Error(PICTURE_DAMAGED), PICTURE_DAMAGED],
    ['a storage failure', new Error('QuotaExceededError'), 'QuotaExceededError'],
    ['a failure without a message', {}, 'The file could not be restored.'],
  ])('%s', (_name, err, reason) => {
    expect(restoreFailure('f.diary', err)).toEqual({ name: 'f.diary', reason });
  });
});

it('skippedName drops a final .diary in any case only', () => {
  expect(['Trip.diary', 'Trip.DIARY', 'a.diary.diary', 'notes.json', '.diary'].map(skippedName)).toEqual([
    'Trip',
    'Trip',
    'a.diary',
    'notes.json',
    '',
  ]);
});
