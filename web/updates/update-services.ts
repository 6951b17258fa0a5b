// The update implementations the interface reaches through the shell's
// service seam; the root plugs them in with provideServices.
import type { QuilletServices } from '../shell/services';
import { UpdateDialog } from './UpdateDialog';

export const updateServices = {
  UpdateDialog,
} satisfies Partial<QuilletServices>;
