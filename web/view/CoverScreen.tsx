// The closed notebook: its front with title, owner and start date, the cover
// styles and the cover picture below it, and "Open Notebook".
//
// The fields edit a copy taken once from the record; the record's later
// changes do not reach it, except the title after a save of the cover, so a
// blank or clashing title shows what the store actually kept.

import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { useLiveQuery } from 'dexie-react-hooks';
import { NOTEBOOK_THEMES, type Millis } from '../data/records';
import { getNotebook, updateNotebook } from '../data/store';
import { DateFields } from '../editor/DateFields';
import { errorText } from '../shell/errorText';
import { useApp } from '../shell/useApp';
import { AutoGrowField } from './AutoGrowField';
import { prepareCoverImage } from './cover-picture';
import { COVER_PICTURE_TYPES, PICTURE_UNUSABLE, coverTitleSize } from './cover-rules';
import { useObjectUrl } from './useObjectUrl';

/** Said when a field of the cover could not be stored and the failure carries no sentence. */
export const COVER_NOT_SAVED = 'The cover could not be saved.';

/** The cover opens over this long before the notebook shows. */
export const COVER_OPEN_MS = 900;

interface FieldCopy {
  title: string;
  owner: string;
  startDate: string;
}

/** "Last opened {weekday, day month year} at {time}", or "Not opened before". */
export function lastOpenedLine(prevOpenedAt: Millis | undefined): string {
  if (!prevOpenedAt) return 'Not opened before';
  const at = new Date(prevOpenedAt);
  const date = at.toLocaleDateString(undefined, { weekday: 'long', day: 'numeric', month: 'short', year: 'numeric' });
  const time = at.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
  return `Last opened ${date} at ${time}`;
}

export interface CoverScreenProps {
  notebookId: string;
  onOpen: () => void;
  onBack: () => void;
}

export function CoverScreen({ notebookId, onOpen, onBack }: CoverScreenProps) {
  const { reduceMotion, trackSave } = useApp();
  const notebook = useLiveQuery(() => getNotebook(notebookId), [notebookId]);
  const [copy, setCopy] = useState<FieldCopy | null>(null);
  const [opening, setOpening] = useState(false);
  const [pictureMessage, setPictureMessage] = useState('');
  // The last save of a field failed: what was typed stays, and this says it is not stored.
  const [fieldMessage, setFieldMessage] = useState('');
  const fileInput = useRef<HTMLInputElement>(null);
  const photoUrl = useObjectUrl(notebook?.coverImage);
  const openRef = useRef(onOpen);
  openRef.current = onOpen;

  useEffect(() => {
    if (notebook && !copy) setCopy({ title: notebook.title, owner: notebook.owner, startDate: notebook.startDate });
  }, [notebook, copy]);

  useEffect(() => {
    if (!opening) return;
    const timer = setTimeout(() => openRef.current(), COVER_OPEN_MS);
    return () => clearTimeout(timer);
  }, [opening]);

  if (!notebook || !copy) return null;

  const save = (changes: Partial<FieldCopy>) => {
    const next = { ...copy, ...changes };
    setCopy(next);
    setFieldMessage('');
    trackSave(updateNotebook(notebookId, next))
      .then(() => getNotebook(notebookId))
      .then((stored) => {
        if (stored && stored.title !== next.title) setCopy((c) => (c ? { ...c, title: stored.title } : c));
      })
      // Leaving a field again tries again.
      .catch((err: unknown) => setFieldMessage(errorText(err, COVER_NOT_SAVED)));
  };

  const open = () => {
    if (reduceMotion) onOpen();
    else setOpening(true);
  };

  const choosePicture = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    setPictureMessage('');
    if (!file) return;
    try {
      const blob = await prepareCoverImage(file);
      await trackSave(updateNotebook(notebookId, { coverImage: blob }));
    } catch (err) {
      setPictureMessage(errorText(err, PICTURE_UNUSABLE));
    }
  };

  const removePicture = () => {
    setPictureMessage('');
    trackSave(updateNotebook(notebookId, { coverImage: undefined })).catch((err: unknown) =>
      setPictureMessage(errorText(err, PICTURE_UNUSABLE)),
    );
  };

  const hasPicture = !!notebook.coverImage;

  return (
    <main className="cover-stage" data-theme={notebook.theme}>
      <button type="button" className="link-btn back" onClick={onBack}>
        ← All notebooks
      </button>
      <div className={opening ? 'cover-book opening' : 'cover-book'}>
        <div className="cover-pages" />
        <div className="cover-front">
          <div className="cover-inside" />
          <div className="cover-outside">
            <div className="cover-spine" />
            <div className="cover-content">
              {photoUrl && (
                <div className="cover-photo">
                  <img src={photoUrl} alt="Cover picture" draggable={false} />
                </div>
              )}
              <AutoGrowField
                className="cover-title"
                ariaLabel="Notebook title"
                maxLength={100}
                value={copy.title}
                style={{ fontSize: coverTitleSize(copy.title.length) }}
                onChange={(title) => setCopy({ ...copy, title })}
                onBlur={(title) => save({ title })}
              />
              <div className="cover-rule" />
              <label className="cover-field">
                <span>Owner</span>
                <AutoGrowField
                  ariaLabel="Owner"
                  placeholder="Your name"
                  maxLength={60}
                  value={copy.owner}
                  onChange={(owner) => setCopy({ ...copy, owner })}
                  onBlur={(owner) => save({ owner })}
                />
              </label>
              <label className="cover-field">
                <span>Started</span>
                <DateFields ariaLabel="Start date" value={copy.startDate} onChange={(startDate) => save({ startDate })} />
              </label>
              <div className="cover-last">{lastOpenedLine(notebook.prevOpenedAt)}</div>
              <button type="button" className="cover-open" onClick={open} disabled={opening}>
                Open Notebook
              </button>
            </div>
          </div>
        </div>
      </div>
      <div className="cover-styles" role="group" aria-label="Cover style">
        {NOTEBOOK_THEMES.map((t) => (
          <button
            key={t.id}
            type="button"
            className={t.id === notebook.theme ? 'style-chip selected' : 'style-chip'}
            onClick={() => void updateNotebook(notebookId, { theme: t.id }).catch(() => {})}
          >
            {t.emoji} {t.label}
          </button>
        ))}
      </div>
      <div className="cover-picture-row" role="group" aria-label="Cover picture">
        <button type="button" className="style-chip" onClick={() => fileInput.current?.click()}>
          {'🖼 '}
          {hasPicture ? 'Change cover picture' : 'Add a cover picture (optional)'}
        </button>
        {hasPicture && (
          <button type="button" className="style-chip" onClick={removePicture}>
            Remove picture
          </button>
        )}
        {pictureMessage && (
          <span className="error-text" role="alert">
            {pictureMessage}
          </span>
        )}
        {fieldMessage && (
          <span className="error-text" role="alert">
            {fieldMessage}
          </span>
        )}
        <input ref={fileInput} type="file" hidden accept={COVER_PICTURE_TYPES.join(',')} onChange={(e) => void choosePicture(e)} />
      </div>
    </main>
  );
}
