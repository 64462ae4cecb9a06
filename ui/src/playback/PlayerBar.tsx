// The floating player bar: now playing, progress, transport controls and the extras.
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { useCoverArt } from '../artwork/hooks';
import { albumKeyOfTrack } from '../library/albums';
import { formatDuration } from '../library/format';
import type { AudioDevice, RepeatMode, Track } from '../types';
import { Cover } from '../components/Cover';
import { Icon, type IconName } from '../components/icons';

export const DEFAULT_DEVICE: AudioDevice = { name: 'auto', description: 'System default' };

export interface PlayerBarState {
  /** The track of the player's current path, else the one at the queue's current index. */
  track: Track | null;
  hasCurrentPath: boolean;
  playing: boolean;
  position: number;
  duration: number;
  volume: number;
  muted: boolean;
  devices: AudioDevice[];
  deviceName: string;
  upcomingCount: number;
  queueLength: number;
  repeatMode: RepeatMode;
  shuffle: boolean;
  favoritePending: boolean;
}

export interface PlayerBarActions {
  togglePlay(): void;
  previous(): void;
  next(): void;
  stop(): void;
  toggleShuffle(): void;
  cycleRepeat(): void;
  seek(position: number): void;
  setVolume(volume: number): void;
  toggleMute(): void;
  selectDevice(name: string): void;
  toggleFavorite(track: Track): void;
  openAlbum(albumKey: string): void;
  openMiniPlayer(): void;
}

const SEEK_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);
const REPEAT_TITLES: Record<RepeatMode, string> = { off: 'Repeat off', all: 'Repeat all', one: 'Repeat one' };

export interface PlayerBarProps {
  state: PlayerBarState;
  actions: PlayerBarActions;
  queueDrawerOpen: boolean;
  toggleQueueDrawer(): void;
  deviceMenuOpen: boolean;
  setDeviceMenuOpen(open: boolean): void;
}

export function PlayerBar({ state, actions, queueDrawerOpen, toggleQueueDrawer, deviceMenuOpen, setDeviceMenuOpen }: PlayerBarProps) {
  const { track } = state;
  const cover = useCoverArt(track?.path);
  const [scrub, setScrub] = useState<number | null>(null);
  const duration = state.duration > 0 ? state.duration : (track?.duration_seconds ?? 0) > 0 ? track!.duration_seconds! : 0;
  const shownPosition = scrub ?? state.position;
  const rangeMax = duration > 0 ? duration : 1;
  const played = duration > 0 ? Math.min(100, Math.max(0, (shownPosition / duration) * 100)) : 0;
  const commitSeek = () => {
    if (scrub !== null) actions.seek(scrub);
    setScrub(null);
  };
  const albumKey = track ? albumKeyOfTrack(track) : null;
  const volume = Math.round(state.volume);
  const device = state.devices.find((d) => d.name === state.deviceName) ?? DEFAULT_DEVICE;

  const deviceRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!deviceMenuOpen) return;
    const onPointer = (event: PointerEvent) => {
      if (!deviceRef.current?.contains(event.target as Node)) setDeviceMenuOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setDeviceMenuOpen(false);
    };
    window.addEventListener('pointerdown', onPointer);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('pointerdown', onPointer);
      window.removeEventListener('keydown', onKey);
    };
  }, [deviceMenuOpen, setDeviceMenuOpen]);

  const nowPlaying = (
    <>
      <Cover src={cover} title={track?.title} size="md" />
      <div className="player-now-copy">
        <div className="player-title">{track ? track.title : 'Nothing playing'}</div>
        <div className="player-subtitle">
          {track ? `${track.artist ?? 'Unknown artist'} — ${track.album ?? 'Unknown album'}` : 'Pick a track from your library'}
        </div>
      </div>
    </>
  );
  const favoriteLabel = !track
    ? 'Nothing playing'
    : track.is_favorite
      ? `Remove ${track.title} from favourites`
      : `Mark ${track.title} as favourite`;

  return (
    <footer className="player-bar">
      <div className="player-now-cluster">
        {state.hasCurrentPath && track && albumKey ? (
          <button
            type="button"
            className="player-now player-now-link"
            title={`Open album · ${track.album}`}
            onClick={() => actions.openAlbum(albumKey)}
          >
            {nowPlaying}
          </button>
        ) : (
          <div className="player-now">{nowPlaying}</div>
        )}
        <button
          type="button"
          className={`ctrl ctrl-small player-favorite${track?.is_favorite ? ' is-active' : ''}`}
          disabled={!track || state.favoritePending}
          title={favoriteLabel}
          aria-label={favoriteLabel}
          onClick={() => track && actions.toggleFavorite(track)}
        >
          <Icon name="heart" filled={track?.is_favorite ?? false} />
        </button>
      </div>

      <div className="player-progress">
        <span className="player-time">{track ? formatDuration(shownPosition) : '—'}</span>
        <input
          type="range"
          className="player-range"
          aria-label="Playback position"
          min={0}
          max={rangeMax}
          step={0.1}
          value={Math.min(shownPosition, rangeMax)}
          disabled={!track || duration <= 0}
          style={{ background: `linear-gradient(90deg, var(--accent) ${played}%, var(--border) ${played}%)` }}
          onChange={(event) => setScrub(Number(event.currentTarget.value))}
          onMouseUp={commitSeek}
          onTouchEnd={commitSeek}
          onBlur={commitSeek}
          onKeyUp={(event) => SEEK_KEYS.has(event.key) && commitSeek()}
        />
        <span className="player-time">-{formatDuration(duration > 0 ? duration - shownPosition : null)}</span>
      </div>

      <div className="player-controls">
        <button
          type="button"
          className={`ctrl${state.shuffle ? ' is-active' : ''}`}
          disabled={state.queueLength === 0}
          title={state.shuffle ? 'Turn shuffle off' : 'Turn shuffle on'}
          aria-label={state.shuffle ? 'Turn shuffle off' : 'Turn shuffle on'}
          onClick={actions.toggleShuffle}
        >
          <Icon name="shuffle" className="shuffle-icon" />
        </button>
        <TrackButton label="Previous" icon="previous" disabled={!track} onClick={actions.previous} />
        <button
          type="button"
          className="ctrl ctrl-primary"
          title={state.playing ? 'Pause' : 'Play'}
          aria-label={state.playing ? 'Pause' : 'Play'}
          onClick={actions.togglePlay}
        >
          <Icon name={state.playing ? 'pause' : 'play'} filled={!state.playing} />
        </button>
        <TrackButton label="Next" icon="next" disabled={!track} onClick={actions.next} />
        <TrackButton label="Stop" icon="stop" disabled={!track} onClick={actions.stop} />
        <button
          type="button"
          className={`ctrl ctrl-repeat${state.repeatMode !== 'off' ? ' is-active' : ''}`}
          title={REPEAT_TITLES[state.repeatMode]}
          aria-label={REPEAT_TITLES[state.repeatMode]}
          onClick={actions.cycleRepeat}
        >
          <span className="repeat-icon-wrap">
            <Icon name="repeat" />
            {state.repeatMode === 'one' && <span className="repeat-icon-badge">1</span>}
          </span>
        </button>
      </div>

      <div className="player-extra">
        <button
          type="button"
          className="ctrl ctrl-small"
          title="Open mini player"
          aria-label="Open mini player"
          onClick={actions.openMiniPlayer}
        >
          <Icon name="mini" />
        </button>
        <UpNextButton open={queueDrawerOpen} queueLength={state.queueLength} upcoming={state.upcomingCount} onClick={toggleQueueDrawer} />
        <div className="volume-group">
          <button
            type="button"
            className={`ctrl ctrl-small${state.muted ? ' is-muted' : ''}`}
            title={state.muted ? 'Unmute' : 'Mute'}
            aria-label={state.muted ? 'Unmute' : 'Mute'}
            onClick={actions.toggleMute}
          >
            <VolumeIcon muted={state.muted} volume={volume} />
          </button>
          <input
            type="range"
            className="volume-range"
            aria-label="Volume"
            min={0}
            max={100}
            step={1}
            value={volume}
            style={{ '--volume-percent': volume } as CSSProperties}
            onChange={(event) => actions.setVolume(Number(event.currentTarget.value))}
          />
          <span className="volume-value">{volume}%</span>
        </div>
        <div className="device-picker" ref={deviceRef}>
          <button
            type="button"
            className={`ctrl ctrl-small device-button${deviceMenuOpen ? ' is-open' : ''}`}
            title={`Output device · ${device.description}`}
            aria-label={`Output device · ${device.description}`}
            aria-haspopup="menu"
            aria-expanded={deviceMenuOpen}
            onClick={() => setDeviceMenuOpen(!deviceMenuOpen)}
          >
            <Icon name="device" />
          </button>
          {deviceMenuOpen && (
            <div className="device-menu" role="menu" aria-label="Output devices">
              <div className="device-menu-title">Output device</div>
              {(state.devices.length ? state.devices : [DEFAULT_DEVICE]).map((entry) => (
                <button
                  key={entry.name}
                  type="button"
                  role="menuitemradio"
                  aria-checked={entry.name === device.name}
                  className={`device-option${entry.name === device.name ? ' is-selected' : ''}`}
                  onClick={() => {
                    actions.selectDevice(entry.name);
                    setDeviceMenuOpen(false);
                  }}
                >
                  <span className="device-check" aria-hidden="true">
                    {entry.name === device.name ? '✓' : ''}
                  </span>
                  {entry.description}
                </button>
              ))}
            </div>
          )}
        </div>
      </div>
    </footer>
  );
}

function TrackButton({ label, icon, disabled, onClick }: { label: string; icon: IconName; disabled: boolean; onClick(): void }) {
  return (
    <button type="button" className="ctrl" disabled={disabled} title={label} aria-label={label} onClick={onClick}>
      <Icon name={icon} />
    </button>
  );
}

function UpNextButton({ open, queueLength, upcoming, onClick }: { open: boolean; queueLength: number; upcoming: number; onClick(): void }) {
  const title = open ? 'Hide Up Next' : queueLength === 0 ? 'Queue is empty' : `Up Next · ${upcoming} upcoming`;
  return (
    <button
      type="button"
      className={`ctrl ctrl-small queue-toggle${open ? ' is-open' : ''}`}
      data-queue-toggle=""
      title={title}
      aria-label={title}
      onClick={onClick}
    >
      <Icon name="queue" />
      {queueLength > 0 && <span className="ctrl-badge">{upcoming}</span>}
    </button>
  );
}

function VolumeIcon({ muted, volume }: { muted: boolean; volume: number }) {
  return <Icon name={muted || volume === 0 ? 'volumeMuted' : volume >= 45 ? 'volumeHigh' : 'volumeLow'} />;
}
