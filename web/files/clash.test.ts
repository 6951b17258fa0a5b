import { afterEach, describe, expect, it, vi } from 'vitest';
import { askClash, newClashMemo, setClashPrompt, type ClashInfo } from './clash';

afterEach(() => setClashPrompt(null));

const info: ClashInfo = { title: 'Diary', numbered: 'Diary (1)', identical: false, remaining: 2 };

describe('askClash', () => {
  it('answers "add" when no prompt is registered', async () => {
    expect(await askClash(info, newClashMemo())).toBe('add');
  });

  it('asks the registered prompt and remembers a choice given for all', async () => {
    const prompt = vi.fn().mockResolvedValueOnce({ choice: 'skip', all: false }).mockResolvedValueOnce({ choice: 'skip', all: true });
    setClashPrompt(prompt);
    const memo = newClashMemo();
    expect(await askClash(info, memo)).toBe('skip');
    expect(memo.remembered).toBeNull();
    expect(await askClash(info, memo)).toBe('skip');
    expect(memo.remembered).toBe('skip');
    expect(await askClash(info, memo)).toBe('skip');
    expect(prompt).toHaveBeenCalledTimes(2);
    expect(prompt).toHaveBeenCalledWith(info);
    // Another batch has its own memo and is asked again.
    prompt.mockResolvedValueOnce({ choice: 'add', all: false });
    expect(await askClash(info, newClashMemo())).toBe('add');
  });

  it('keeps one prompt: a later registration replaces the earlier, null removes it', async () => {
    const first = vi.fn().mockResolvedValue({ choice: 'skip', all: false });
    const second = vi.fn().mockResolvedValue({ choice: 'skip', all: false });
    setClashPrompt(first);
    setClashPrompt(second);
    await askClash(info, newClashMemo());
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledOnce();
    setClashPrompt(null);
    expect(await askClash(info, newClashMemo())).toBe('add');
  });

  it('answers a remembered choice without asking even when no prompt is registered', async () => {
    expect(await askClash(info, { remembered: 'skip' })).toBe('skip');
  });
});
