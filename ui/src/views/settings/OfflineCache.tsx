// The offline cache block of the library tab: what is stored, the running batch, and cleanup.
import { formatBytes, formatStoredTime } from '../../library/format';
import type { OfflineDownloadEntry, OfflineDownloadProgress } from '../../types';
import { Figures, ProgressBar, Row, grouped } from './settingsParts';
import { fractionOf } from './settingsModel';

const OFFLINE_LIST_LIMIT = 12;

export interface OfflineCacheState {
  downloads: readonly OfflineDownloadEntry[];
  progress: OfflineDownloadProgress | null;
  /** Display name of the progress's current track. */
  currentLabel: string | null;
  trackDetails: ReadonlyMap<string, { title: string; subtitle: string }>;
  onRemoveTrack(trackPath: string): void;
  onClear(): void;
}

export function OfflineCache({ server, offline }: { server: boolean; offline: OfflineCacheState }) {
  const { downloads: entries, progress } = offline;
  const storage = entries.reduce((sum, entry) => sum + (entry.file_size ?? 0), 0);
  const running = progress?.status === 'running';
  const download = progress?.operation === 'download';
  const fraction = progress ? fractionOf(progress.completed_tracks, progress.total_tracks) : 0;
  let note: string | null = null;
  if (progress) {
    if (progress.status === 'error' && progress.error_message) note = progress.error_message;
    else if (offline.currentLabel) note = `${download ? 'Current track' : 'Current removal'}: ${offline.currentLabel}`;
    else if (progress.status === 'completed') note = 'The latest offline batch finished successfully.';
    else note = 'Dusklane Audio Library is processing your offline media selection in the background.';
  }
  const phase = progress?.status === 'running' ? ' in progress' : progress?.status === 'completed' ? ' complete' : ' interrupted';
  return (
    <Row
      label="Offline cache"
      hints={[
        'Keep selected backend tracks on this computer for offline playback. Dusklane Audio Library will prefer these local copies whenever they exist.',
      ]}
    >
      <div className="settings-box">
        <h4>{entries.length ? 'Downloads ready' : 'No offline downloads yet'}</h4>
        <p className="muted">{server ? 'Backend-mode media cache' : 'Cached from Dusklane Audio Library backend'}</p>
        <Figures
          items={[
            ['Cached tracks', grouped(entries.length)],
            ['Storage used', formatBytes(storage)],
            ['Latest offline copy', formatStoredTime(entries[0]?.downloaded_at) ?? '—'],
          ]}
        />
      </div>
      {progress && (
        <div className="settings-job-progress">
          <h4>
            {download ? 'Offline download' : 'Offline cleanup'}
            {phase}
          </h4>
          <p>{`${grouped(progress.completed_tracks)} / ${grouped(progress.total_tracks)}`}</p>
          <ProgressBar fraction={fraction} />
          <p className="settings-note">{note}</p>
        </div>
      )}
      <button type="button" className="ghost-button" disabled={entries.length === 0 || running} onClick={offline.onClear}>
        Remove all offline copies
      </button>
      {entries.length === 0 ? (
        <p className="muted">
          Download a track or album while using Dusklane Audio Library backend mode and it will appear here for quick cleanup.
        </p>
      ) : (
        <ul className="settings-offline-list">
          {entries.slice(0, OFFLINE_LIST_LIMIT).map((entry) => {
            const details = offline.trackDetails.get(entry.track_path);
            return (
              <li key={entry.track_path} className="settings-offline-row">
                <span className="settings-offline-title">{details?.title ?? entry.track_path}</span>
                <span className="muted">{details?.subtitle ?? entry.track_path}</span>
                <span>{entry.quality === 'streaming' ? 'Streaming quality' : 'Original quality'}</span>
                <span>{formatBytes(entry.file_size)}</span>
                <span>{formatStoredTime(entry.downloaded_at) ?? 'Saved locally'}</span>
                <button type="button" className="ghost-button" disabled={running} onClick={() => offline.onRemoveTrack(entry.track_path)}>
                  Remove
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {entries.length > OFFLINE_LIST_LIMIT && (
        <p className="muted">
          {`Showing the latest 12 offline copies. Dusklane Audio Library is currently caching ${grouped(entries.length)} tracks on this computer.`}
        </p>
      )}
    </Row>
  );
}
