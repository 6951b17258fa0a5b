// @vitest-environment jsdom
import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { listenForEscape } from '../shell/escape-layers';
import { HelpPanel } from './HelpPanel';

afterEach(cleanup);

const openTopics = () =>
  [...document.querySelectorAll('.help-topic.open .help-topic-head')].map((h) => h.firstChild!.textContent);
// Found by their text: role queries over seventeen topics are slow in jsdom.
const head = (title: string) =>
  [...document.querySelectorAll<HTMLElement>('.help-topic-head')].find((h) => h.firstChild!.textContent === title)!;

describe('HelpPanel', () => {
  it('opens on "Getting started" alone, and keeps one topic open at a time', () => {
    render(<HelpPanel onClose={() => {}} />);
    const dialog = document.querySelector('[role="dialog"]')!;
    expect(dialog.getAttribute('aria-label')).toBe('Help and tutorial');
    expect(dialog.querySelector('h2')!.textContent).toBe('Help & tutorial');
    expect(openTopics()).toEqual(['Getting started']);
    expect(document.querySelectorAll('.help-topic')).toHaveLength(17);
    expect(document.querySelectorAll('.help-body li')).toHaveLength(5);
    fireEvent.click(head('Getting started'));
    expect(openTopics()).toEqual([]);
    expect(head('Getting started').getAttribute('aria-expanded')).toBe('false');
    fireEvent.click(head('Tables'));
    expect(openTopics()).toEqual(['Tables']);
    expect(head('Tables').getAttribute('aria-expanded')).toBe('true');
    expect(head('Tables').lastChild!.textContent).toBe('−');
    expect(document.querySelectorAll('.help-body li')).toHaveLength(2);
  });

  it('shows the note under the steps of "backup" only', () => {
    render(<HelpPanel onClose={() => {}} />);
    const notes: string[] = [];
    for (const h of [...document.querySelectorAll<HTMLElement>('.help-topic-head')]) {
      if (h.getAttribute('aria-expanded') !== 'true') fireEvent.click(h);
      const note = document.querySelector('.help-topic.open .help-body > p.dim');
      if (note) notes.push(`${h.firstChild!.textContent}: ${note.textContent}`);
    }
    expect(notes).toEqual([
      'Backing up and restoring (.diary files): Keep .diary files somewhere safe (an external drive, or your own cloud folder). They contain your pages and pictures.',
    ]);
  });

  it('closes on Escape through the root rule and beside the panel, not inside it; ends with the version', () => {
    const stop = listenForEscape();
    const onClose = vi.fn();
    render(<HelpPanel onClose={onClose} />);
    expect(document.querySelector('.help-version')!.textContent).toBe('Vellora: Quillet · Version 1.0.9');
    fireEvent.click(head('Tables'));
    fireEvent.click(document.querySelector('.help-panel')!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(document.querySelector('.modal-backdrop')!);
    expect(onClose).toHaveBeenCalledTimes(2);
    stop();
  });
});
