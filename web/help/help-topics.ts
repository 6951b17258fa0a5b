// The help panel's text: every feature in numbered steps, grouped into
// topics shown one at a time. It is fixed in the interface; nothing is
// fetched. Steps speak to the user directly, name keys for both Windows and
// Linux (Ctrl) and Mac (Cmd), since the interface also runs in a browser,
// and show the interface's labels in curly quotation marks.

export interface HelpTopic {
  id: string;
  /** The text on the topic's header. */
  title: string;
  /** Shown as a numbered list. */
  steps: readonly string[];
  /** Shown under the steps. */
  note?: string;
}

export const HELP_TOPICS: readonly HelpTopic[] = [
  {
    id: 'start',
    title: 'Getting started',
    steps: [
      'On the Home screen (“My Notebooks”), click the dashed “Create new notebook” tile. It is always the first tile on the shelf.',
      'Type a name, or leave it empty to get “Notebook #1”, “Notebook #2” and so on. Two notebooks never share a name, whatever the capitals: a name that is already taken becomes “Name (1)”, then “Name (2)”. Pick one of the nine cover colours and click “Create”.',
      'The cover shows the title, the owner and the start date; click “Open Notebook” to go inside. A long title wraps onto a second line and gets slightly smaller instead of being cut off.',
      'To give a notebook a cover picture, click “Add a cover picture (optional)” on its cover and choose a JPEG, PNG or WebP image. It shows on the cover and on the shelf. “Change cover picture” picks another one and “Remove picture” takes it off.',
      'Click a notebook on the shelf to open it again: it opens on the page where you stopped, and its cover shows when you last opened it.',
    ],
  },
  {
    id: 'writing',
    title: 'Writing on a page',
    steps: [
      'Click a page and type on the ruled lines. When a page is full, the text carries on on the facing page, or on the next page.',
      'Use the toolbar for bold, italics, lists, alignment, fonts and more. A font size you choose stays while you keep typing.',
      'Select across both pages by dragging, or press Ctrl+A (Cmd+A on Mac). Whatever you then do to the selection, such as formatting or deleting it, is a single undo step.',
      'Undo and redo work across every page of the open notebook: use the ↶ and ↷ buttons, Ctrl+Z and Ctrl+Y, or Cmd+Z and Cmd+Shift+Z on Mac. The newest change goes first, and the notebook turns to the page that changes. The history starts empty each time you open the notebook.',
      'When you delete text, words flow back from the next page. Backspace at the very start of a page joins it to the previous page; the arrow keys there only move the cursor back.',
      'In the ⋯ menu of a notebook you can set “Line spacing”, “Margins” and “Show ruled lines” for that notebook.',
    ],
  },
  {
    id: 'meta',
    title: 'Date, title and tags on a page',
    steps: [
      'Only page 1 shows a date, a title and tags at first.',
      'To add them to another page, click “Page details” in the toolbar and turn on Date, Title or Tags for the page you are on.',
      'Click the × beside a date, a title or tags to remove it from the page; its space goes back to your writing.',
      'Type a date as digits: typing 21 in the day box keeps 21 and moves on to the next box.',
      'A page title may wrap onto more lines and holds at most 150 characters.',
    ],
  },
  {
    id: 'links',
    title: 'Links, colours and emojis',
    steps: [
      'To add a link, click the link button, fill in “Text to show” and “Link URL”, and click “Add link”. What you type after the link is plain text again.',
      'Choose from more than 50 fonts, grouped by style. They all come with the app, so they work without internet.',
      'For a colour, click a swatch, or pick one on the colour map or by its red, green and blue numbers. “Pick from screen” takes a colour from anywhere on the screen where your system supports it. Click “Use color” to apply it.',
      'In the emoji picker, search by word or browse the category tabs; Enter inserts the first result. Only one toolbar popup is open at a time.',
    ],
  },
  {
    id: 'tables',
    title: 'Tables',
    steps: [
      'Click “Insert table” in the toolbar, choose the number of rows and columns, and insert it.',
      'While the cursor is inside a table, use “+ Row” and “+ Col” to add a row or a column, “− Row” and “− Col” to remove one, and the bin beside “Table” to delete the whole table.',
    ],
  },
  {
    id: 'objects',
    title: 'Pictures, shapes and drawing',
    steps: [
      'Click “Insert image” to put a picture on the page. It sits in line with your text.',
      'Click “Fixed on page” on a picture to take it out of the text: it then floats, and you can drag it anywhere, also onto the other page, resize it and turn it (hold Shift to turn in steps of 15°). “In line with text” puts it back into the text.',
      'Add any of the 14 shapes from the shapes menu; the wrap toggle decides whether your text flows around a shape or runs under it.',
      'Click “Add sticky note” for a note. It starts yellow and grows with its text up to a limit; move it by its top strip, resize it within its limits, choose one of five paper colours, and decide whether text wraps around it.',
      'To delete a selected picture, shape or note, press Delete or Backspace, or click its ×. While you are typing inside a note, those keys edit the note instead.',
      'The pen draws freely on the page and the eraser rubs it out. The pen is still experimental.',
    ],
  },
  {
    id: 'print',
    title: 'Printing, PDF and booklets',
    steps: [
      'Click “Print / PDF” at the bottom of a notebook to open “Print & Export”. Choose the current page, the entire notebook or a page range, then click “Print…” or “Export as PDF”. You can skip blank pages and print on a plain white background.',
      'Tick “Booklet” to get two pages on each sheet, in the order for folding, and tell the app how your printer works: it prints on both sides by itself, or on one side only with the paper going in at the front or at the back.',
      'For right-to-left writing, choose “Right to left” as the reading direction; “US Letter” is there besides A4. Fold the printed pile in the middle to make the booklet: blank pages are added up to a multiple of 4. “Print…” is off while “Booklet” is ticked, so export the booklet as PDF and print that.',
    ],
  },
  {
    id: 'highlight',
    title: 'Highlighting text',
    steps: [
      'Click the highlighter in the toolbar and pick one of its five colours, then drag over text to highlight it.',
      'If you have selected text already, picking a colour highlights the selection at once.',
      'To take a highlight off, select the text and click “Remove highlight”. Click “Stop highlighting”, or press Esc, to put the highlighter down.',
    ],
  },
  {
    id: 'select',
    title: 'Select several notebooks (delete, print, merge, back up)',
    steps: [
      'On the Home screen, click “Select”, then click the notebooks you want. Each shows a number for the order in which you picked it.',
      'Use “Select all” to pick every notebook shown, and “Deselect all” to start again.',
      'Click “Merge…” to join the picked notebooks into one new notebook, in pick order. The originals go to the Trash unless you untick “Move the originals to Trash after merging”.',
      'Click “Print…” to print the picked notebooks one after the other, in pick order.',
      'Click “Back up” to save a .diary backup file of each picked notebook, or “Delete” to move them to the Trash.',
      'Click “Done” to leave select mode.',
    ],
  },
  {
    id: 'backup',
    title: 'Backing up and restoring (.diary files)',
    steps: [
      'To back up one notebook, open it, click ⋯ and choose “Save a backup file of this notebook”.',
      'To back up several or all notebooks, use “Select” and “Back up”, or “Save all notebooks to a folder…” in the Menu. This is a one-time copy; for copies that stay up to date, use “Notebooks folder…”.',
      'To restore, choose “Restore from a backup folder…” in the Menu and pick the .diary files. Each file becomes a new notebook; if the name already exists, the new one gets “ (1)”, “ (2)” and so on.',
    ],
    note: 'Keep .diary files somewhere safe (an external drive, or your own cloud folder). They contain your pages and pictures.',
  },
  {
    id: 'folder',
    title: 'Notebooks folder (a copy of every notebook, kept up to date)',
    steps: [
      'Choose “Notebooks folder…” in the Menu and pick a folder. It can be on an external drive or inside a cloud folder.',
      'The folder holds one .diary file per notebook, named after the notebook and updated a few seconds after each change.',
      'When you delete a notebook, its file stays in the folder; when you rename a notebook, its file is renamed too.',
      'On a new computer, choose the same folder: its notebooks are added to the app, and nothing already there is overwritten.',
      '“Stop using this folder” leaves the .diary files where they are. The app only ever touches its own .diary files in the folder.',
    ],
  },
  {
    id: 'drive',
    title: 'Google Drive backup',
    steps: [
      'Choose “Google Drive backup…” in the Menu and click “Connect Google Drive”.',
      'Your browser opens Google’s sign-in. After you allow it, the app keeps its backups in one folder of your Drive, “Vellora Backup Folder (do not touch)”.',
      'The sign-in is kept in your system’s keyring on this computer. The app never sees your Google password.',
      'Click “Sync now” to back up at once. The app also syncs a few seconds after it starts and then every 10 minutes.',
      'On a new computer, connect the same Google account and your notebooks come back. If a notebook of the same name is already here, you are asked what to do; tick “Do the same for the rest” to answer once for all. Background syncs never ask: they wait for you, and “Review now” shows the questions.',
      'Under “When I delete a notebook forever”, “Keep its backup in Drive” is the default; choose “Also delete it from Drive” to remove the Drive copy too. “Bring back from Drive…” restores notebooks that are in Drive but not on this computer.',
      '“Find duplicates…” finds notebooks with the same pages, here and in Drive, so you can tidy them up.',
      'Click “Disconnect” to stop the backup. Your notebooks on this computer stay as they are.',
    ],
  },
  {
    id: 'updates',
    title: 'Updates',
    steps: [
      'Choose “Check for updates…” in the Menu. When a new version is ready, click “Update now”, or “Later” to keep working.',
      'Before installing, the app saves a safety copy of every notebook; after installing, it restarts itself.',
      'If the update service cannot be reached, you are told so and nothing changes. The version you are running is shown at the bottom of Help and of the Menu.',
    ],
  },
  {
    id: 'faq',
    title: 'Frequently asked questions',
    steps: [
      'Where are my notebooks stored? On your computer, inside the app. Nothing leaves it unless you connect Google Drive or choose a Notebooks folder.',
      'Does it work without internet? Yes. Writing, drawing, printing and backups all work offline. Only Google Drive backup and checking for updates use the internet.',
      'Why does my desktop ask before it opens a notebook shortcut the first time? Some desktops only start launchers you trust. If yours shows the shortcut as not trusted, right-click it and choose “Allow Launching”.',
      'I installed it twice. Which copy do I use? Keep one copy. Start Vellora from your applications menu, and delete any other copy of the program you downloaded. Your notebooks are shared by the copies, so nothing is lost.',
      'How do I get help or report a problem? Open the Menu and choose “Report a bug” or “Send feedback”. Nothing is sent until you press send in your email app.',
    ],
  },
  {
    id: 'shortcut',
    title: 'Desktop shortcut for a notebook',
    steps: [
      'On the Home screen, click “Shortcut” under a notebook.',
      'A launcher for that notebook appears on your Desktop. Opening it starts the app, or brings it forward, at that notebook.',
    ],
  },
  {
    id: 'trash',
    title: 'Trash, renaming and search',
    steps: [
      'Under each notebook on the Home screen, click “Rename” to change its name or “Delete” to move it to the Trash. Open the Trash from the Menu (Menu → Trash): there you can restore a notebook until you delete it forever.',
      'Type in the search box to find notebooks by title or owner, and sort the shelf by “Most recent”, “Name” or “Date created”.',
    ],
  },
  {
    id: 'settings',
    title: 'Comfort settings and feedback',
    steps: [
      'Tick “Reduce animations” to turn off the cover and page-turn animations. You find it in the Home screen’s Menu and in each notebook’s ⋯ menu.',
      '“Report a bug” and “Send feedback” open your email program with the address and the subject filled in. Nothing is sent until you send it yourself.',
    ],
  },
];
