// The mini player: artwork, transport, progress and an expandable Up Next list in a small window.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from 'react';
import { formatDuration } from '../library/format';
import type { Track } from '../types';
import type { MiniPlayerControls } from './useMiniPlayer';
import { CoverImage, initialOf } from '../components/CoverImage';
import { UpNextList, type UpNextSource } from './QueueDrawer';
import { Icon } from '../components/icons';
import '../styles/playback.css';

export const CONTROLS_HIDE_MS = 2500;
const SEEK_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

export interface MiniPlayerPlayback extends UpNextSource {
  shownTrack: Track | null;
  elapsed: number;
  remaining: number | null;
  duration: number;
  sliderMax: number;
  scrubPosition: number | null;
  togglePlayPause(): unknown;
  stopPlayback(): unknown;
  stepTrack(delta: -1 | 1): unknown;
  seekTo(position: number | null): unknown;
  setScrubPosition(position: number): unknown;
}

export interface MiniPlayerProps {
  playback: MiniPlayerPlayback;
  mini: Pick<
    MiniPlayerControls,
    | 'miniPinned'
    | 'miniQueueExpanded'
    | 'leaveMiniPlayer'
    | 'toggleMiniPin'
    | 'toggleMiniQueue'
    | 'startWindowDrag'
    | 'startMiniQueueResize'
  >;
}

/** Shown at first and on every movement or focus change, hidden after a quiet moment. */
function useControlsVisibility() {
  const [hidden, setHidden] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const reveal = useCallback(() => {
    setHidden(false);
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = setTimeout(() => setHidden(true), CONTROLS_HIDE_MS);
  }, []);
  useEffect(() => {
    reveal();
    return () => {
      if (timer.current !== null) clearTimeout(timer.current);
    };
  }, [reveal]);
  return { hidden, reveal };
}

const primaryPress = (action: (event: PointerEvent) => void) => (event: PointerEvent) => {
  if (event.button === 0) action(event);
};

export function MiniPlayer({ playback, mini }: MiniPlayerProps) {
  const { shownTrack: track, isPlaying, upNext, upNextCount } = playback;
  const { hidden, reveal } = useControlsVisibility();
  const expanded = mini.miniQueueExpanded;
  const pinLabel = mini.miniPinned ? 'Unpin mini player' : 'Pin mini player';
  const queueLabel = expanded ? 'Hide Up Next' : 'Show Up Next';
  const position = Math.min(playback.elapsed, playback.sliderMax);
  const played = playback.duration > 0 ? Math.min(100, Math.max(0, (position / playback.duration) * 100)) : 0;
  const commitSeek = () => void playback.seekTo(playback.scrubPosition);
  const classes = ['mini-player', expanded && 'is-queue-expanded', hidden && 'is-controls-hidden'].filter(Boolean).join(' ');

  return (
    <div className={classes} onMouseMove={reveal} onFocus={reveal} onBlur={reveal}>
      <div className="mini-player-stage">
        <CoverImage trackPath={track?.path} fallback={initialOf([track?.title], '♪')} size="mini" />
        <div
          className="mini-player-drag"
          title="Drag to move mini player"
          aria-hidden="true"
          onPointerDown={primaryPress(() => void mini.startWindowDrag())}
        />
        <div className="mini-player-topbar">
          <span className="mini-player-brand">Dusklane Audio Library</span>
          <button
            type="button"
            className={`ctrl ctrl-small mini-player-pin ${mini.miniPinned ? 'is-active is-pinned' : 'is-unpinned'}`}
            title={pinLabel}
            aria-label={pinLabel}
            onClick={() => void mini.toggleMiniPin()}
          >
            <Icon name="pin" size={18} />
          </button>
          <button
            type="button"
            className="ctrl ctrl-small mini-player-return"
            title="Return to full player"
            aria-label="Return to full player"
            onClick={() => void mini.leaveMiniPlayer()}
          >
            <Icon name="return" />
          </button>
        </div>
        <div className="mini-player-overlay">
          <div className="mini-player-title">{track ? track.title : 'Nothing playing'}</div>
          <div className="mini-player-subtitle">
            {track ? `${track.artist ?? 'Unknown artist'}${track.album ? ` — ${track.album}` : ''}` : 'Pick a track from your library'}
          </div>
          <div className="mini-player-controls">
            <button
              type="button"
              className="ctrl"
              title="Previous"
              aria-label="Previous"
              disabled={!track}
              onClick={() => void playback.stepTrack(-1)}
            >
              <Icon name="previous" />
            </button>
            <button
              type="button"
              className="ctrl ctrl-primary"
              title={isPlaying ? 'Pause' : 'Play'}
              aria-label={isPlaying ? 'Pause' : 'Play'}
              onClick={() => void playback.togglePlayPause()}
            >
              <Icon name={isPlaying ? 'pause' : 'play'} filled={!isPlaying} />
            </button>
            <button
              type="button"
              className="ctrl"
              title="Next"
              aria-label="Next"
              disabled={!track}
              onClick={() => void playback.stepTrack(1)}
            >
              <Icon name="next" />
            </button>
            <button
              type="button"
              className="ctrl"
              title="Stop"
              aria-label="Stop"
              disabled={!track}
              onClick={() => void playback.stopPlayback()}
            >
              <Icon name="stop" />
            </button>
            <button
              type="button"
              className={`ctrl ctrl-small mini-player-queue-toggle${expanded ? ' is-active' : ''}`}
              title={queueLabel}
              aria-label={queueLabel}
              onClick={() => void mini.toggleMiniQueue()}
            >
              <Icon name="queue" />
              {upNext.length > 0 && <span className="ctrl-badge">{upNextCount}</span>}
            </button>
          </div>
        </div>
      </div>

      <div className="mini-player-progress">
        <span className="player-time">{track ? formatDuration(playback.elapsed) : '—'}</span>
        <input
          type="range"
          className="player-progress-input mini-player-progress-input"
          aria-label="Playback position"
          min={0}
          max={playback.sliderMax}
          step={0.1}
          value={position}
          disabled={!track || playback.duration <= 0}
          style={{ background: `linear-gradient(90deg, var(--accent) ${played}%, var(--border) ${played}%)` }}
          onChange={(event) => void playback.setScrubPosition(Number(event.currentTarget.value))}
          onMouseUp={commitSeek}
          onTouchEnd={commitSeek}
          onBlur={commitSeek}
          onKeyUp={(event: KeyboardEvent) => SEEK_KEYS.has(event.key) && commitSeek()}
        />
        <span className="player-time">-{formatDuration(playback.remaining)}</span>
      </div>

      {expanded && (
        <section className="mini-player-queue" aria-label="Up Next">
          <div className="mini-player-queue-head">
            <span className="mini-player-queue-label">Up Next</span>
            <span className="mini-player-queue-count">
              {upNext.length === 0 ? 'Nothing queued yet.' : `${upNextCount} upcoming track${upNextCount === 1 ? '' : 's'}`}
            </span>
            <button type="button" className="ghost-button" disabled={upNext.length === 0} onClick={() => void playback.clearUpNext()}>
              Clear
            </button>
          </div>
          <UpNextList playback={playback} />
          <div
            className="mini-player-resize"
            title="Drag to resize Up Next"
            onPointerDown={primaryPress((event) => {
              event.preventDefault();
              mini.startMiniQueueResize(event.clientY);
            })}
          />
        </section>
      )}
    </div>
  );
}
