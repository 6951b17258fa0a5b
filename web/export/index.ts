// What the rest of the interface uses of print, PDF export and file saving.
export { PrintExportPanel, type PrintExportPanelProps } from './PrintExportPanel';
export { PrintRoot, type PrintRootProps } from './PrintRoot';
export { exportBookletPdfs, exportPdf, printPages, renderPrintSheets, waitForPrintRender } from './print-render';
export { saveBackupsToFolder, saveFileWithDialog } from './save-files';
export { isBlankPage, parsePageList, pickPages } from './page-choice';
