// The one local database of the interface. Its schema is declared once, at
// version 1, and never edited: records from older backups pass the restore
// step instead of a schema upgrade. Dexie stores version 1 as IndexedDB
// version 10.

import Dexie, { type Table } from 'dexie';
import type { Notebook, Page } from './records';

export const DATABASE_NAME = 'quillet';

export class NotebookDatabase extends Dexie {
  notebooks!: Table<Notebook, string>;
  pages!: Table<Page, string>;

  constructor(name: string = DATABASE_NAME) {
    super(name);
    this.version(1).stores({
      notebooks: 'id, updatedAt',
      pages: 'id, notebookId, pageNumber, bookmarked, [notebookId+pageNumber]',
    });
  }
}

/** The database; opens on first use. */
export const db = new NotebookDatabase();

export type TableName = 'notebooks' | 'pages';
export type WriteKind = 'creating' | 'updating' | 'deleting';

/** What a write hook hears once a single create, update or delete has succeeded. */
export interface TableWrite<T> {
  kind: WriteKind;
  key: string;
  /** The record as stored after a create or update; the removed record for a delete. */
  record: T | undefined;
}

type RecordOf<N extends TableName> = N extends 'notebooks' ? Notebook : Page;

/**
 * Calls `handler` after every successful create, update or delete (`kind`)
 * of one record in `table`, through Dexie's table hooks, so writes made
 * anywhere (store, restore, journal) are seen. A failed write calls
 * nothing; inside a transaction the call comes when the single operation
 * succeeded, even if the transaction aborts later. Returns the function that
 * unsubscribes.
 */
export function onTableWrite<N extends TableName>(
  table: N,
  kind: WriteKind,
  handler: (write: TableWrite<RecordOf<N>>) => void,
  database: NotebookDatabase = db,
): () => void {
  const t = database.table(table) as Table<RecordOf<N>, string>;
  const report = (write: TableWrite<RecordOf<N>>) => {
    // A subscriber's fault must not turn a stored write into a failure.
    try {
      handler(write);
    } catch (err) {
      console.error(err);
    }
  };
  switch (kind) {
    case 'creating': {
      const hook = function (this: { onsuccess?: (key: string) => void }, key: string, obj: RecordOf<N>) {
        this.onsuccess = (storedKey: string) => report({ kind, key: storedKey ?? key, record: obj });
      };
      t.hook('creating', hook as never);
      return () => t.hook('creating').unsubscribe(hook as never);
    }
    case 'updating': {
      const hook = function (this: { onsuccess?: (updated: RecordOf<N>) => void }, _mods: object, key: string) {
        this.onsuccess = (updated: RecordOf<N>) => report({ kind, key, record: updated });
      };
      t.hook('updating', hook as never);
      return () => t.hook('updating').unsubscribe(hook as never);
    }
    case 'deleting': {
      const hook = function (this: { onsuccess?: () => void }, key: string, obj: RecordOf<N>) {
        this.onsuccess = () => report({ kind, key, record: obj });
      };
      t.hook('deleting', hook as never);
      return () => t.hook('deleting').unsubscribe(hook as never);
    }
  }
}
