// The values the interface draws of the server connection, with their subscription: a new object
// whenever one of them changes.
import type { OfflineDownloadEntry, OfflineDownloadProgress, TessanBackendMigrationReport, TessanBackendStatus } from '../types';

export type FeedbackTone = 'info' | 'success' | 'warning' | 'error';
export interface BackendFeedback {
  tone: FeedbackTone;
  message: string;
}

export interface ConnectionCells {
  offlineMode: boolean;
  offlineNotice: string | null;
  backendStatus: TessanBackendStatus | null;
  backendMigrationReport: TessanBackendMigrationReport | null;
  backendFeedback: BackendFeedback | null;
  backendStatusBusy: boolean;
  backendMigrationBusy: boolean;
  offlineDownloads: OfflineDownloadEntry[];
  offlineDownloadProgress: OfflineDownloadProgress | null;
  justDownloadedPaths: string[];
  /** Tracks shown as available offline: the downloaded ones and those finished in the running download. */
  offlineAvailablePaths: ReadonlySet<string>;
  /** Local copy path → track path, to map a playing offline copy back to its track. */
  offlineTrackByLocalPath: ReadonlyMap<string, string>;
}

const INITIAL_CELLS: ConnectionCells = {
  offlineMode: false,
  offlineNotice: null,
  backendStatus: null,
  backendMigrationReport: null,
  backendFeedback: null,
  backendStatusBusy: false,
  backendMigrationBusy: false,
  offlineDownloads: [],
  offlineDownloadProgress: null,
  justDownloadedPaths: [],
  offlineAvailablePaths: new Set(),
  offlineTrackByLocalPath: new Map(),
};

export class ConnectionCellStore {
  private cells: ConnectionCells = INITIAL_CELLS;
  private readonly listeners = new Set<() => void>();

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): ConnectionCells => this.cells;

  /** Changes cells, keeps the offline lookups in step and tells the listeners; returns the cells before. */
  update(patch: Partial<ConnectionCells>): ConnectionCells {
    const previous = this.cells;
    const next = { ...previous, ...patch };
    if (next.offlineDownloads !== previous.offlineDownloads || next.justDownloadedPaths !== previous.justDownloadedPaths) {
      next.offlineAvailablePaths = new Set([...next.offlineDownloads.map((entry) => entry.track_path), ...next.justDownloadedPaths]);
    }
    if (next.offlineDownloads !== previous.offlineDownloads) {
      next.offlineTrackByLocalPath = new Map(next.offlineDownloads.map((entry) => [entry.local_path, entry.track_path]));
    }
    this.cells = next;
    for (const listener of [...this.listeners]) listener();
    return previous;
  }
}
