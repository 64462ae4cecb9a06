// Reads offline-download progress reports: which tracks a running download has just made available,
// and when a finished run calls for the downloads list to be read again.
import type { OfflineDownloadProgress } from '../types';

const progressKey = (p: OfflineDownloadProgress) => [p.operation, p.status, p.completed_tracks, p.current_track_path].join(':');
const finished = (p: OfflineDownloadProgress) => p.status === 'completed' || p.status === 'error';

export class OfflineProgress {
  private completedCount = 0;
  private lastFinishedKey: string | null = null;

  /** The just-downloaded tracks after this report, given those before it (the same array when unchanged). */
  justDownloaded(progress: OfflineDownloadProgress, before: string[]): string[] {
    let paths = before;
    const path = progress.current_track_path;
    if (progress.operation === 'download' && progress.status === 'running' && path) {
      const finishedOne = progress.completed_tracks > this.completedCount;
      if (finishedOne) this.completedCount = progress.completed_tracks;
      const total = progress.current_track_total_bytes;
      const fileDone = typeof total === 'number' && total > 0 && (progress.current_track_downloaded_bytes ?? 0) >= total;
      // A track the run could not download is counted, but it is not available offline.
      const failed = Boolean(progress.error_message);
      if ((finishedOne || fileDone) && !failed && !paths.includes(path)) paths = [...paths, path];
    }
    if (finished(progress)) this.completedCount = 0;
    return paths;
  }

  /** A finished or failed run refreshes the downloads list once, even when reported twice. */
  needsListRefresh(progress: OfflineDownloadProgress): boolean {
    if (!finished(progress)) return false;
    const key = progressKey(progress);
    if (key === this.lastFinishedKey) return false;
    this.lastFinishedKey = key;
    return true;
  }
}
