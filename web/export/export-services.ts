// The print-and-export implementations the interface reaches through the
// shell's service seam; the root plugs them in with provideServices.

import type { QuilletServices } from '../shell/services';
import { saveFileWithDialog } from './save-files';

export const exportServices = {
  saveFileWithDialog,
} satisfies Partial<QuilletServices>;
