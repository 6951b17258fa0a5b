// Testing Library gives a `waitFor` condition 1 s by default. When every
// core is busy, mounting a screen and storing its records can take longer,
// so its waits get most of the room the test itself has.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 15_000 });
