// The print-and-export implementations the interface reaches through the
// shell's service seam; the root plugs them in with provideServices.

import type { QuilletServices } from '../shell/services';
import { exportPdf, printPages } from './print-render';
import { PrintExportPanel } from './PrintExportPanel';
import { saveBackupsToFolder, saveFileWithDialog } from './save-files';

export const exportServices = {
  saveFileWithDialog,
  saveBackupsToFolder,
  exportPdf,
  printPages,
  PrintExportPanel,
} satisfies Partial<QuilletServices>;
