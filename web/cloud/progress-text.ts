/** A batch's progress as the dialogs show it: "2 of 5" for (1, 5). */
export function progressText(done: number, total: number): string {
  return `${Math.min(done + 1, total)} of ${total}`;
}
