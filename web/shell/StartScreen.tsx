import { PRODUCT_TITLE } from './product';

/** The first screen while the notebook shelf is not part of the build. */
export function StartScreen() {
  return (
    <main className="start-screen">
      <h1 className="start-title">{PRODUCT_TITLE}</h1>
    </main>
  );
}
