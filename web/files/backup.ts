// The ".diary" backup: build, inspect, fingerprint and restore, and the
// clash prompt registry the restore asks through.

export {
  BACKUP_FORMAT,
  BACKUP_VERSION,
  MAX_BACKUP_PAGES,
  NOT_A_BACKUP,
  buildBackup,
  clipText,
  finiteOr,
  type BackupFile,
} from './backup-format';
export { backupFingerprint, fingerprintPages, inspectBackupBlob, localFingerprint, sha256Hex } from './fingerprint';
export type { FingerprintEntry } from './fingerprint';
export { isPictureDataUrl } from './picture-data-url';
export { restoreBackup, type RestoreOptions } from './restore-backup';
export { askClash, newClashMemo, setClashPrompt } from './clash';
export type { ClashAnswer, ClashChoice, ClashInfo, ClashMemo, ClashPrompt } from './clash';
