// The action cluster at the end of every track row: BPM, favourite, offline, stars and queue buttons.
import type { ReactNode } from 'react';
import { starLabel } from '../library/format';
import type { MetadataEditMode, Track } from '../types';
import type { BpmAdjustment } from '../actions/useLibraryActions';
import { Icon } from '../components/icons';
import { BpmChipMenu, FavoriteButton, OfflineToggleButton, RatingStars, TrackNumberIndicator, rowClick } from './TrackWidgets';

/** What every track row can do; each screen passes the subset it offers. */
export interface TrackRowCallbacks {
  metadataEditMode: MetadataEditMode;
  onToggleFavorite?(track: Track, favorite: boolean): void;
  pendingFavoritePaths?: readonly string[];
  onSetRating?(track: Track, rating: number | null): void;
  pendingRatingPaths?: readonly string[];
  onAdjustBpm?(track: Track, adjustment: BpmAdjustment): void;
  onOpenBpmEditor?(track: Track): void;
  pendingBpmPaths?: readonly string[];
  onPlayNext?(track: Track): void;
  onAddToQueue?(track: Track): void;
  onAddTrackToPlaylist?(track: Track): void;
  queuePaths?: readonly string[];
}

export interface OfflineRowControls {
  isOfflineAvailable(path: string): boolean;
  pendingOfflinePaths: readonly string[];
  onToggleOffline(track: Track, download: boolean): void;
}

interface TrackRowActionsProps extends TrackRowCallbacks {
  track: Track;
  offline?: OfflineRowControls | null;
  /** Replaces the play-next, queue and playlist buttons (the editing buttons of a saved playlist). */
  editButtons?: ReactNode;
}

export function TrackRowActions({ track, offline, editButtons, ...row }: TrackRowActionsProps) {
  const pending = (list?: readonly string[]) => list?.includes(track.path) ?? false;
  const queued = pending(row.queuePaths);
  return (
    <div className="album-track-actions">
      <BpmChipMenu
        track={track}
        metadataEditMode={row.metadataEditMode}
        disabled={pending(row.pendingBpmPaths)}
        onAdjust={row.onAdjustBpm}
        onOpenEditor={row.onOpenBpmEditor}
      />
      <FavoriteButton track={track} disabled={pending(row.pendingFavoritePaths)} onToggleFavorite={row.onToggleFavorite} />
      {offline && (
        <OfflineToggleButton
          track={track}
          downloaded={offline.isOfflineAvailable(track.path)}
          disabled={offline.pendingOfflinePaths.includes(track.path)}
          onToggleOffline={offline.onToggleOffline}
        />
      )}
      <RatingStars track={track} disabled={pending(row.pendingRatingPaths)} onSetRating={row.onSetRating} />
      {editButtons ?? (
        <>
          <RowIconButton label={`Play ${track.title} next`} icon="next" onClick={() => row.onPlayNext?.(track)} />
          <RowIconButton
            label={`Add ${track.title} to queue`}
            icon="queue"
            className={queued ? 'is-queued' : undefined}
            onClick={() => row.onAddToQueue?.(track)}
          />
          {row.onAddTrackToPlaylist && (
            <RowIconButton label={`Add ${track.title} to a playlist`} icon="addToPlaylist" onClick={() => row.onAddTrackToPlaylist?.(track)} />
          )}
        </>
      )}
    </div>
  );
}

export function RowIconButton({
  label,
  icon,
  className,
  disabled,
  onClick,
  children,
}: {
  label: string;
  icon?: 'next' | 'queue' | 'addToPlaylist';
  className?: string;
  disabled?: boolean;
  onClick(): void;
  children?: ReactNode;
}) {
  return (
    <button
      type="button"
      className={`row-icon-button${className ? ` ${className}` : ''}`}
      title={label}
      aria-label={label}
      disabled={disabled}
      onClick={rowClick(onClick)}
    >
      {icon ? <Icon name={icon} size={18} /> : children}
    </button>
  );
}

/** "{n} plays · Favourite · Rated 3 stars", or "Unplayed so far". */
export function playMetaText(track: Track): string {
  const plays = track.play_count ?? 0;
  return [
    plays > 0 ? `${plays} ${plays === 1 ? 'play' : 'plays'}` : 'Unplayed so far',
    track.is_favorite ? 'Favourite' : null,
    track.rating ? `Rated ${starLabel(track.rating)}` : null,
  ]
    .filter(Boolean)
    .join(' · ');
}

/** What marks a row as playing or downloading. */
export interface RowActivity {
  currentPath: string | null;
  activeOfflineDownloadTrackPath?: string | null;
  activeOfflineDownloadTrackProgress?: number | null;
}

export const isPlayingRow = (track: Track, activity: RowActivity) => track.path === activity.currentPath;

/** The number cell of a row: a playing mark for the current track, a ring while it downloads. */
export function RowNumber({ track, value, activity }: { track: Track; value: number | string; activity: RowActivity }) {
  const downloading = track.path === activity.activeOfflineDownloadTrackPath;
  return (
    <TrackNumberIndicator
      value={value}
      isCurrent={isPlayingRow(track, activity)}
      downloadState={downloading ? 'active' : 'idle'}
      progressRatio={downloading ? activity.activeOfflineDownloadTrackProgress : null}
    />
  );
}

export interface ActionButton {
  label: string;
  onClick?(): void;
  primary?: boolean;
  disabled?: boolean;
}

/** A row of action buttons; the ones without a callback are left out. */
export function ActionButtons({ className, actions }: { className: string; actions: ActionButton[] }) {
  return (
    <div className={className}>
      {actions
        .filter((action) => action.onClick)
        .map((action) => (
          <button
            key={action.label}
            type="button"
            className={action.primary ? 'primary-button' : 'ghost-button'}
            disabled={action.disabled}
            onClick={action.onClick}
          >
            {action.label}
          </button>
        ))}
    </div>
  );
}

/** The blurred picture behind a detail screen and its back button. */
export function DetailBackdrop({ picture, onBack }: { picture: string | null; onBack(): void }) {
  return (
    <>
      <div className="detail-backdrop" aria-hidden="true">
        {picture && <div className="detail-backdrop-image" style={{ backgroundImage: `url(${picture})` }} />}
      </div>
      <button type="button" className="back-button" onClick={onBack}>
        ← Back
      </button>
    </>
  );
}

/** The search field of the list screens, reporting every keystroke. */
export function SearchField({ value, placeholder, label, onSearch }: { value: string; placeholder: string; label: string; onSearch(text: string): void }) {
  return (
    <label className="tracks-search-wrap">
      <Icon name="search" size={18} />
      <input
        className="search tracks-search"
        type="search"
        placeholder={placeholder}
        aria-label={label}
        value={value}
        onChange={(event) => onSearch(event.currentTarget.value)}
      />
    </label>
  );
}
