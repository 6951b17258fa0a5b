// The typing hold. When text that holds the caret is pushed off a page, the
// caret has to follow it to the next page, which may first have to be turned
// to; keystrokes in that interval are kept here and typed again where the
// caret lands. One hold for the whole interface, not one per page.

/** How long a hold waits for the receiving page before typing back into the source page. */
export const TYPING_HOLD_MS = 5000;

export interface TypingHold {
  hold: boolean;
  fromPageId: string;
  /** Held text, line breaks as "\n". */
  text: string;
  timer: ReturnType<typeof setTimeout> | null;
}

/** The one hold; read it, change it only through the functions below. */
export const typingHold: TypingHold = { hold: false, fromPageId: '', text: '', timer: null };

function cancelTimer(): void {
  if (typingHold.timer !== null) clearTimeout(typingHold.timer);
  typingHold.timer = null;
}

/**
 * Starts holding the keystrokes of `pageId`, dropping anything an earlier
 * hold kept. After 5000 ms a hold still active ends and its text, when not
 * empty, goes to `replay`.
 */
export function startTypingHold(pageId: string, replay: (text: string) => void): void {
  cancelTimer();
  typingHold.hold = true;
  typingHold.fromPageId = pageId;
  typingHold.text = '';
  typingHold.timer = setTimeout(() => {
    typingHold.timer = null;
    if (!typingHold.hold) return;
    const text = typingHold.text;
    typingHold.hold = false;
    typingHold.text = '';
    if (text !== '') replay(text);
  }, TYPING_HOLD_MS);
}

/** Ends the hold and gives back the held text (possibly empty). */
export function endTypingHold(): string {
  cancelTimer();
  const text = typingHold.text;
  typingHold.hold = false;
  typingHold.text = '';
  return text;
}

/** True while the keystrokes of `pageId` go to the hold instead of its document. */
export function isHoldingPage(pageId: string): boolean {
  return typingHold.hold && typingHold.fromPageId === pageId;
}

/** Adds typed text (a line break is "\n") to the hold. */
export function holdText(text: string): void {
  typingHold.text += text;
}

/** Backspace during a hold: removes the last held character, if any. */
export function holdBackspace(): void {
  typingHold.text = Array.from(typingHold.text).slice(0, -1).join('');
}
