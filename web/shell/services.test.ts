import { describe, expect, it } from 'vitest';
import { NOT_AVAILABLE, provideServices, services } from './services';

describe('services seam', () => {
  it('a service not plugged in rejects with a sentence instead of pretending to run', async () => {
    await expect(services.syncDrive()).rejects.toThrow(NOT_AVAILABLE);
    await expect(services.buildBackup('x')).rejects.toThrow(NOT_AVAILABLE);
    expect(services.notebooksFolderPath()).toBe('');
  });

  it('callers reading at call time get the implementation plugged in later', async () => {
    const call = () => services.exportPdf({} as HTMLElement, 'n');
    provideServices({ exportPdf: async () => true });
    await expect(call()).resolves.toBe(true);
  });
});
