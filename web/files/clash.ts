// The restore's one question, "a notebook of this name exists: add this file
// or skip it?", goes through a single prompt slot that the name-clash dialog
// fills while it is mounted. A batch of restores shares one memo, so an
// answer given "for the rest" settles the batch's later clashes silently.

export type ClashChoice = 'add' | 'skip';

/** The question put to the clash prompt. */
export interface ClashInfo {
  /** The file's title, cut and normalised. */
  title: string;
  /** The unique title the notebook would be added under. */
  numbered: string;
  /** A clashing notebook holds the same pages. */
  identical: boolean;
  /** The id of that identical notebook; absent when there is none. */
  existingId?: string;
  /** How many files of the batch come after this one; absent counts as 0. */
  remaining?: number;
}

/** The prompt's answer; `all` applies the choice to the rest of the batch. */
export interface ClashAnswer {
  choice: ClashChoice;
  all: boolean;
}

/** One per batch of restores. */
export interface ClashMemo {
  remembered: ClashChoice | null;
}

export type ClashPrompt = (info: ClashInfo) => Promise<ClashAnswer>;

let prompt: ClashPrompt | null = null;

/** A memo that remembers nothing yet. */
export function newClashMemo(): ClashMemo {
  return { remembered: null };
}

/** Registers the one prompt in place of any earlier one; null removes it. */
export function setClashPrompt(next: ClashPrompt | null): void {
  prompt = next;
}

/**
 * The batch's remembered choice when there is one; "add" when no prompt is
 * registered; otherwise the prompt's choice, remembered when it says `all`.
 */
export async function askClash(info: ClashInfo, memo: ClashMemo): Promise<ClashChoice> {
  if (memo.remembered) return memo.remembered;
  if (!prompt) return 'add';
  const answer = await prompt(info);
  if (answer.all) memo.remembered = answer.choice;
  return answer.choice;
}
