// Holds one screen: a throw while drawing it (or a notebook's code that
// failed to load) replaces that screen with one sentence and a way back to
// the shelf, instead of taking the whole interface down. The error goes to
// the log. A new screen (a new `screenKey`) starts afresh.

import { Component, type ErrorInfo, type ReactNode } from 'react';

/** The sentence shown in place of a screen that could not be drawn. */
export const SCREEN_FAILED = 'Something went wrong, and this screen could not be shown.';

interface Props {
  /** Identifies the screen; a different key clears a shown failure. */
  screenKey: string;
  onBackToShelf: () => void;
  children: ReactNode;
}

interface State {
  /** The screen this state belongs to. */
  key: string;
  failed: boolean;
}

export class ScreenBoundary extends Component<Props, State> {
  state: State = { key: this.props.screenKey, failed: false };

  static getDerivedStateFromError(): Partial<State> {
    return { failed: true };
  }

  static getDerivedStateFromProps(props: Props, state: State): Partial<State> | null {
    return props.screenKey === state.key ? null : { key: props.screenKey, failed: false };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('A screen failed to draw', error, info.componentStack);
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <main className="screen-failed" role="alert">
        <p>{SCREEN_FAILED}</p>
        <button type="button" className="btn primary" onClick={this.props.onBackToShelf}>
          Back to My Notebooks
        </button>
      </main>
    );
  }
}
