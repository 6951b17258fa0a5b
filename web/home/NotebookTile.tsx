import type { Notebook } from '../data/records';
import { useObjectUrl } from '../view/useObjectUrl';
import { avatarText, formatShelfDate, lastOpenedText, tileTitleClass } from './shelf-rules';

/** The small cover photo of a tile; nothing until its URL exists. */
export function MiniCoverPhoto({ blob }: { blob: Blob }) {
  const url = useObjectUrl(blob);
  if (!url) return null;
  return (
    <div className="mini-cover-photo" aria-hidden="true">
      <img src={url} alt="" draggable={false} />
    </div>
  );
}

export interface NotebookTileProps {
  notebook: Notebook;
  onOpen: (notebook: Notebook) => void;
  onRename: (notebook: Notebook) => void;
  onDelete: (notebook: Notebook) => void;
}

/** One notebook on the shelf: its small cover and the Rename and Delete links. */
export function NotebookTile({ notebook, onOpen, onRename, onDelete }: NotebookTileProps) {
  const title = notebook.title;
  const owner = notebook.owner ?? '';
  const size = tileTitleClass(title);
  return (
    <div className="shelf-item">
      <button type="button" className="mini-cover" data-theme={notebook.theme} title={`Open ${title}`} onClick={() => onOpen(notebook)}>
        {notebook.coverImage && <MiniCoverPhoto blob={notebook.coverImage} />}
        <span className={size ? `mini-cover-title ${size}` : 'mini-cover-title'} title={title}>
          {title}
        </span>
        {owner !== '' && (
          <span className="mini-cover-owner-row">
            <span className="mini-cover-avatar" aria-hidden="true">
              {avatarText(owner)}
            </span>
            <span className="mini-cover-owner" title={owner}>
              {owner}
            </span>
          </span>
        )}
        <span className="mini-cover-meta">
          {formatShelfDate(notebook.startDate)}
          <br />
          {lastOpenedText(notebook.lastOpenedAt)}
        </span>
      </button>
      <div className="shelf-actions">
        <button type="button" className="link-btn" onClick={() => onRename(notebook)}>
          Rename
        </button>
        <button type="button" className="link-btn danger" onClick={() => onDelete(notebook)}>
          Delete
        </button>
      </div>
    </div>
  );
}
