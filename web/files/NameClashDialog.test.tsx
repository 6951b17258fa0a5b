// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { Blob as NodeBlob } from 'node:buffer';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { db } from '../data/db';
import { clearDatabase, notebook } from '../data/test-support/fixtures';
import { askClash, newClashMemo, setClashPrompt, type ClashChoice, type ClashInfo, type ClashMemo } from './clash';
import { NameClashDialog } from './NameClashDialog';
import { restoreBackup } from './restore-backup';
import { backupOf } from './test-support/backup-fixtures';

afterEach(async () => {
  cleanup();
  setClashPrompt(null);
  await clearDatabase();
});

const question = (over: Partial<ClashInfo> = {}): ClashInfo => ({ title: 'Diary', numbered: 'Diary (1)', identical: false, ...over });

interface Asked {
  choice: ClashChoice | null;
  memo: ClashMemo;
}

/** Puts a question through askClash with a memo of its own; the memo shows whether `all` was set. */
async function ask(info: ClashInfo, memo: ClashMemo = newClashMemo()): Promise<Asked> {
  const asked: Asked = { choice: null, memo };
  await act(async () => {
    void askClash(info, memo).then((c) => (asked.choice = c));
  });
  return asked;
}

async function press(name: RegExp | string) {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name }));
  });
}

const dialog = () => screen.queryByRole('dialog', { name: 'A notebook with this name already exists' });
const heading = () => screen.getByRole('heading', { level: 2 }).textContent;

describe('NameClashDialog', () => {
  it('draws nothing until asked, then the question with its two answers', async () => {
    const { container } = render(<NameClashDialog />);
    expect(container.innerHTML).toBe('');
    await ask(question({ title: 'Reise', numbered: 'Reise (2)', identical: true }));
    expect(dialog()).toHaveProperty('className', 'modal');
    expect(dialog()?.getAttribute('aria-modal')).toBe('true');
    const backdrop = container.firstElementChild!;
    expect(backdrop.className).toBe('modal-backdrop clash-backdrop');
    expect(backdrop.getAttribute('role')).toBe('presentation');
    expect(heading()).toBe('A notebook called “Reise” already exists');
    expect(container.querySelector('p.dim')?.textContent).toBe(
      'The one already here has exactly the same pages, so this is probably a duplicate.',
    );
    const buttons = screen.getAllByRole('button');
    expect(buttons.map((b) => [b.textContent, b.className])).toEqual([
      ['Add it as “Reise (2)”', 'btn primary'],
      ['Skip it', 'btn'],
    ]);
    expect(container.querySelector('.modal-actions')?.children).toHaveLength(2);
    expect(document.activeElement).toBe(document.body);
  });

  it('says the pages differ when they are not identical', async () => {
    const { container } = render(<NameClashDialog />);
    await ask(question());
    expect(container.querySelector('p.dim')?.textContent).toBe(
      'The pages are different, so this may be another notebook that happens to have the same name.',
    );
  });

  it.each([
    ['no remaining count', undefined, null],
    ['0 remaining', 0, null],
    ['1 remaining', 1, 'Do the same for the rest (up to 1 more notebook)'],
    ['3 remaining', 3, 'Do the same for the rest (up to 3 more notebooks)'],
  ])('with %s shows the box as %j', async (_name, remaining, label) => {
    const { container } = render(<NameClashDialog />);
    const asked = await ask(question({ remaining }));
    const check = container.querySelector('label.check');
    expect(check?.textContent ?? null).toBe(label);
    if (check) expect((check.querySelector('input[type="checkbox"]') as HTMLInputElement).checked).toBe(false);
    await press(/^Add it as/);
    expect(asked.choice).toBe('add');
    expect(asked.memo.remembered).toBeNull();
  });

  it('shows questions in arrival order, answering only the one on screen', async () => {
    render(<NameClashDialog />);
    const first = await ask(question({ title: 'First', remaining: 2 }));
    const second = await ask(question({ title: 'Second', remaining: 1 }));
    const third = await ask(question({ title: 'Third' }));
    expect(heading()).toContain('First');

    fireEvent.click(screen.getByRole('checkbox'));
    await press('Skip it');
    expect(first).toMatchObject({ choice: 'skip', memo: { remembered: 'skip' } });
    expect(second.choice).toBeNull();
    expect(heading()).toContain('Second');
    expect((screen.getByRole('checkbox') as HTMLInputElement).checked).toBe(false);

    await press(/^Add it as/);
    expect(second).toMatchObject({ choice: 'add', memo: { remembered: null } });
    expect(third.choice).toBeNull();
    expect(heading()).toContain('Third');

    await press('Skip it');
    expect(third.choice).toBe('skip');
    expect(dialog()).toBeNull();

    // A new question after the queue ran dry starts with the box unticked.
    await ask(question({ remaining: 4 }));
    expect((screen.getByRole('checkbox') as HTMLInputElement).checked).toBe(false);
  });

  it('stays up on Escape and on clicks beside it', async () => {
    const { container } = render(<NameClashDialog />);
    const asked = await ask(question());
    await act(async () => {
      fireEvent.keyDown(window, { key: 'Escape' });
      fireEvent.keyDown(document.body, { key: 'Escape' });
      fireEvent.click(container.firstElementChild!);
      fireEvent.mouseDown(container.firstElementChild!);
    });
    expect(dialog()).not.toBeNull();
    expect(asked.choice).toBeNull();
  });

  it('answers every waiting question "skip" on unmount, and later ones find no prompt', async () => {
    const view = render(<NameClashDialog />);
    const waiting = [
      await ask(question({ title: 'a', remaining: 2 })),
      await ask(question({ title: 'b', remaining: 1 })),
      await ask(question({ title: 'c' })),
    ];
    fireEvent.click(screen.getByRole('checkbox'));
    await act(async () => view.unmount());
    expect(waiting.map((w) => [w.choice, w.memo.remembered])).toEqual([
      ['skip', null],
      ['skip', null],
      ['skip', null],
    ]);
    expect(await askClash(question(), newClashMemo())).toBe('add');
  });

  it('answers the rest of a batch of three clashing files alike once the box is ticked', async () => {
    await db.notebooks.add(notebook({ title: 'Diary' }));
    render(<NameClashDialog />);
    // jsdom's Blob cannot be read back; the files are Node's, as a file chooser would give real ones.
    const files = [0, 1, 2].map(
      (i) => new NodeBlob([JSON.stringify(backupOf({ title: 'Diary' }, [{ title: `p${i}` }]))]) as unknown as Blob,
    );
    const memo = newClashMemo();
    const asked: ClashInfo[] = [];
    const results: Array<unknown> = [];
    const batch = (async () => {
      for (let i = 0; i < files.length; i++) {
        const clash = (info: ClashInfo) => {
          const full = { ...info, remaining: files.length - i - 1 };
          asked.push(full);
          return askClash(full, memo);
        };
        results.push(await restoreBackup(files[i], { clash }));
      }
    })();
    await screen.findByRole('dialog', { name: 'A notebook with this name already exists' });
    expect(heading()).toBe('A notebook called “Diary” already exists');
    expect(screen.getByText(/Do the same for the rest/).textContent).toBe('Do the same for the rest (up to 2 more notebooks)');
    fireEvent.click(screen.getByRole('checkbox'));
    await press('Skip it');
    await act(async () => {
      await batch;
    });
    expect(asked.map((q) => q.remaining)).toEqual([2, 1, 0]);
    expect(results).toEqual([null, null, null]);
    expect(dialog()).toBeNull();
    expect((await db.notebooks.toArray()).map((n) => n.title)).toEqual(['Diary']);
  });
});
