// The Up Next drawer: the queue from the current track on, with reordering and removal.
import type { ReactNode } from 'react';
import { formatDuration, plural } from '../library/format';
import type { Track } from '../types';
import { CoverImage, initialOf } from '../components/CoverImage';
import { PlayingIndicator } from '../components/indicators';
import '../styles/playback.css';

export const EMPTY_QUEUE_HINT = 'Start a track, album, artist mix, or playlist to build a queue.';

/** What both Up Next lists need of the playback controller. */
export interface UpNextSource {
  upNext: Track[];
  upNextCount: number;
  queuePosition: number;
  currentPath: string | null;
  isPlaying: boolean;
  playQueuedTrack(track: Track): unknown;
  clearUpNext(): unknown;
}

function QueueRowContent({ track, index, isCurrent, isPlaying }: { track: Track; index: number; isCurrent: boolean; isPlaying: boolean }) {
  return (
    <>
      <span className="queue-row-index">{isCurrent ? isPlaying ? <PlayingIndicator /> : 'Now' : index + 1}</span>
      <CoverImage trackPath={track.path} fallback={initialOf([track.title], '♪')} size="queue" imageMode="deferred" lazyLoad />
      <span className="queue-row-copy">
        <span className="queue-row-title">{track.title}</span>
        <span className="queue-row-meta">
          {track.artist ?? 'Unknown artist'} — {track.album ?? 'Unknown album'}
        </span>
      </span>
      <span className="queue-row-duration">{formatDuration(track.duration_seconds)}</span>
    </>
  );
}

export interface UpNextListProps {
  playback: UpNextSource;
  /** With nothing current, the first row counts as the current one. */
  firstRowWhenIdle?: boolean;
  rowActions?(index: number): ReactNode;
}

/** The rows of the Up Next list, each playing its track; or the hint for an empty queue. */
export function UpNextList({ playback, firstRowWhenIdle = false, rowActions }: UpNextListProps) {
  const { upNext, currentPath, isPlaying } = playback;
  if (upNext.length === 0) return <p className="queue-empty">{EMPTY_QUEUE_HINT}</p>;
  return (
    <ol className="queue-list">
      {upNext.map((track, i) => {
        const isCurrent = currentPath === null ? firstRowWhenIdle && i === 0 : track.path === currentPath;
        return (
          <li key={track.path} className={`queue-row${isCurrent ? ' is-current' : ''}`}>
            <button type="button" className="queue-row-main" onClick={() => void playback.playQueuedTrack(track)}>
              <QueueRowContent track={track} index={i} isCurrent={isCurrent} isPlaying={isPlaying} />
            </button>
            {rowActions?.(i)}
          </li>
        );
      })}
    </ol>
  );
}

export interface QueueDrawerProps {
  playback: UpNextSource & {
    moveQueueItem(index: number, step: -1 | 1): unknown;
    removeQueueItem(index: number): unknown;
  };
  onClose(): void;
}

export function QueueDrawer({ playback, onClose }: QueueDrawerProps) {
  const { upNext, upNextCount, queuePosition } = playback;
  const last = upNext.length - 1;
  return (
    <aside className="queue-drawer" aria-label="Up Next">
      <div className="queue-drawer-head">
        <div>
          <div className="eyebrow">Playback</div>
          <h2 className="queue-drawer-title">Up Next</h2>
          <p className="queue-drawer-summary">
            {upNext.length === 0 ? 'Nothing queued yet.' : `${plural(upNext.length, 'track')} in line · ${upNextCount} still to go`}
          </p>
        </div>
        <div className="queue-drawer-actions">
          <button type="button" className="ghost-button" disabled={upNext.length === 0} onClick={() => void playback.clearUpNext()}>
            Clear
          </button>
          <button type="button" className="ghost-button" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
      <UpNextList
        playback={playback}
        firstRowWhenIdle
        rowActions={(i) => (
          <span className="queue-row-actions">
            <button
              type="button"
              className="queue-row-action"
              title="Move up"
              aria-label="Move up"
              disabled={i === 0}
              onClick={() => void playback.moveQueueItem(queuePosition + i, -1)}
            >
              ↑
            </button>
            <button
              type="button"
              className="queue-row-action"
              title="Move down"
              aria-label="Move down"
              disabled={i === last}
              onClick={() => void playback.moveQueueItem(queuePosition + i, 1)}
            >
              ↓
            </button>
            <button
              type="button"
              className="queue-row-action is-danger"
              title="Remove"
              aria-label="Remove"
              onClick={() => void playback.removeQueueItem(queuePosition + i)}
            >
              ×
            </button>
          </span>
        )}
      />
    </aside>
  );
}
