// Typing into the GTK file chooser as a person does, each key sent only once
// the chooser shows that the one before has landed. The chooser's state is
// read through the accessibility bus (support/focused-field.py), which the
// toolkit itself answers: X says nothing of which field has the focus, what
// it holds or what is selected in it, and a key sent on a guess (a dialog on
// screen "for a moment") may land before the chooser has focused its name
// field and selected the proposed name, or in a window that is losing the
// focus, and then types a name nobody asked for.
import { spawnSync } from 'node:child_process';
import { resolve } from 'node:path';
import { shownWindows, waitUntil, x } from './desktop-harness';

const FOCUSED_FIELD = resolve('tests/e2e/support/focused-field.py');

/** What the focused field of a window shows; `role` is null when nothing in the window has the focus. */
export type FocusedField = {
  /** The window is the one the keyboard types into. */
  active: boolean;
  role: string | null;
  text?: string;
  /** Offsets in characters. */
  caret?: number;
  selection?: [number, number] | null;
};

/**
 * The focused field of the app's window titled `title`, or null when no such
 * window shows or the bus did not answer in time (a busy window answers late;
 * the callers poll).
 */
export function focusedField(title: string): FocusedField | null {
  const r = spawnSync('/usr/bin/python3', [FOCUSED_FIELD, title], { encoding: 'utf8', timeout: 10_000 });
  if (r.status !== 0) return null;
  return JSON.parse(r.stdout) as FocusedField | null;
}

type TextField = FocusedField & { text: string; caret: number };

/** Waits until the window titled `title` is active and its focus passes `holds`; answers what has the focus. */
export async function waitForFocus(
  title: string,
  what: string,
  holds: (focus: FocusedField) => boolean,
  timeoutMs = 15_000,
): Promise<FocusedField> {
  let last: FocusedField | null = null;
  try {
    await waitUntil(what, () => !!(last = focusedField(title))?.active && holds(last), timeoutMs);
  } catch {
    throw new Error(`the "${title}" dialog never showed ${what}; it showed ${JSON.stringify(last)}`);
  }
  return last!;
}

/** Waits until the window titled `title` is active and its focused text field passes `holds`; answers the field. */
export async function waitForField(
  title: string,
  what: string,
  holds: (field: TextField) => boolean,
  timeoutMs = 15_000,
): Promise<TextField> {
  return (await waitForFocus(title, what, (f) => f.role === 'text' && holds(f as TextField), timeoutMs)) as TextField;
}

function key(name: string): void {
  x('xdotool', 'key', '--clearmodifiers', name);
}

/** Length in characters, as the accessibility bus counts offsets. */
const chars = (s: string) => [...s].length;

/** Waits for a dialog of exactly this title and activates it, as a click on it would; answers its window id. */
async function activateDialog(title: string, timeoutMs: number): Promise<string> {
  let dialog = '';
  await waitUntil(`a "${title}" dialog`, () => (dialog = shownWindows(title)[0] ?? '') !== '', timeoutMs);
  x('xdotool', 'windowactivate', '--sync', dialog);
  return dialog;
}

/**
 * Waits for the GTK Save dialog titled `title` and until it is active with
 * its name field focused and the proposed name selected (GTK selects it
 * without its extension when it focuses the field), the state every answer
 * starts from. Answers the dialog's window id and the name it proposed.
 */
export async function waitForSaveDialog(title = 'Save', timeoutMs = 15_000): Promise<{ dialog: string; proposed: string }> {
  const dialog = await activateDialog(title, timeoutMs);
  const ready = await waitForField(
    title,
    'its name field focused with the proposed name selected',
    (f) => f.text !== '' && f.selection?.[0] === 0,
    timeoutMs,
  );
  return { dialog, proposed: ready.text };
}

/** Cancels the GTK Save dialog titled `title` with Escape once it takes keys; answers its window id. */
export async function cancelSaveDialog(title = 'Save'): Promise<string> {
  const { dialog } = await waitForSaveDialog(title);
  key('Escape');
  return dialog;
}

/**
 * Answers the GTK Save dialog titled `title` from its name field, as a
 * person types: `{ path }` replaces the proposed name with a whole path;
 * `{ folder }` puts the folder in front of the proposed name and keeps the
 * name. Starts from `waitForSaveDialog`'s state, takes the screenshot `shot`
 * there when given, checks that each key landed before the next, and
 * presses Return last: what follows (the dialog closing, a question over it)
 * is the caller's to wait for. Answers the dialog's window id and the name
 * it proposed.
 */
export async function answerSaveDialog(
  answer: { path: string } | { folder: string },
  { title = 'Save', timeoutMs = 15_000, shot = '' } = {},
): Promise<{ dialog: string; proposed: string }> {
  const { dialog, proposed } = await waitForSaveDialog(title, timeoutMs);
  if (shot) x('import', '-window', 'root', shot);
  let target: string;
  if ('path' in answer) {
    target = answer.path;
    key('ctrl+a');
    await waitForField(title, 'the whole name selected', (f) => f.selection?.[0] === 0 && f.selection[1] === chars(f.text));
    x('xdotool', 'type', '--delay', '20', target);
  } else {
    target = `${answer.folder}/${proposed}`;
    key('Home');
    await waitForField(title, 'the cursor before the name', (f) => f.caret === 0 && !f.selection);
    x('xdotool', 'type', '--delay', '10', `${answer.folder}/`);
    await waitForField(title, 'the folder typed in front of the name', (f) => f.text === target);
    // Back at the end, the field completes the whole name, which no file has.
    // With the cursor left after the folder, it lists the folder's files, and a
    // Return that meets that list as it opens is lost and the dialog stays.
    key('End');
  }
  await waitForField(title, `${JSON.stringify(target)} with the cursor at its end`, (f) => f.text === target && f.caret === chars(target));
  key('Return');
  return { dialog, proposed };
}

/**
 * Answers a GTK folder chooser of this title with `folder`, as a person
 * does: out of the Recent view (whose location field opens no folder) into
 * a folder of the sidebar, then ctrl+l, and the folder typed once the
 * location field is focused with the sidebar folder's "." selected, then
 * Return once the field holds exactly the folder with nothing completed: a
 * completion the field added, still selected, would take that Return.
 * Waits until the chooser has closed.
 */
export async function answerFolderChooser(title: string, folder: string): Promise<void> {
  const dialog = await activateDialog(title, 15_000);
  await waitForFocus(title, 'the dialog taking keys', (f) => f.role !== null);
  x('xdotool', 'mousemove', '--window', dialog, '60', '75', 'click', '1');
  key('ctrl+l');
  await waitForField(
    title,
    'its location field with a folder selected',
    (f) => f.text !== '' && f.selection?.[0] === 0 && f.selection[1] === chars(f.text),
  );
  const path = `${folder}/`;
  x('xdotool', 'type', '--delay', '5', path);
  await waitForField(
    title,
    `${JSON.stringify(path)} typed, nothing completed`,
    (f) => f.text === path && f.caret === chars(path) && !f.selection,
  );
  key('Return');
  await waitUntil(`the "${title}" dialog to close`, () => !shownWindows(title).includes(dialog), 15_000);
}
