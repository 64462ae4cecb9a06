// The action cluster at the end of every track row: BPM, favourite, offline, stars and queue buttons.
import type { ReactNode } from 'react';
import { starLabel } from '../library/format';
import type { MetadataEditMode, Track } from '../types';
import type { BpmAdjustment } from '../actions/useTrackEdits';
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
}

/** The action cluster of a row drawn from the screen's lists of pending, queued and offline paths. */
export function TrackRowActions({ track, offline, ...row }: TrackRowActionsProps) {
  return (
    <RowActionButtons
      {...rowActionFlags(track, row, offline)}
      track={track}
      metadataEditMode={row.metadataEditMode}
      handlers={offline ? { ...row, onToggleOffline: offline.onToggleOffline } : row}
    />
  );
}

/** What the buttons of one row show besides its track. */
export interface RowActionFlags {
  bpmPending: boolean;
  favoritePending: boolean;
  ratingPending: boolean;
  queued: boolean;
  /** Whether the row offers an offline copy, and whether it has one. */
  offlineCopy: 'not-offered' | 'absent' | 'present';
  offlinePending: boolean;
}

export function rowActionFlags(track: Track, row: TrackRowCallbacks, offline?: OfflineRowControls | null): RowActionFlags {
  const listed = (list?: readonly string[]) => list?.includes(track.path) ?? false;
  return {
    bpmPending: listed(row.pendingBpmPaths),
    favoritePending: listed(row.pendingFavoritePaths),
    ratingPending: listed(row.pendingRatingPaths),
    queued: listed(row.queuePaths),
    offlineCopy: !offline ? 'not-offered' : offline.isOfflineAvailable(track.path) ? 'present' : 'absent',
    offlinePending: listed(offline?.pendingOfflinePaths),
  };
}

export type RowActionHandlers = Pick<
  TrackRowCallbacks,
  'onToggleFavorite' | 'onSetRating' | 'onAdjustBpm' | 'onOpenBpmEditor' | 'onPlayNext' | 'onAddToQueue' | 'onAddTrackToPlaylist'
> & { onToggleOffline?(track: Track, download: boolean): void };

interface RowActionButtonsProps extends RowActionFlags {
  track: Track;
  metadataEditMode: MetadataEditMode;
  handlers: RowActionHandlers;
  /** Replaces the play-next, queue and playlist buttons (the editing buttons of a saved playlist). */
  editButtons?: ReactNode;
}

export function RowActionButtons({ track, metadataEditMode, handlers, editButtons, ...flags }: RowActionButtonsProps) {
  const { onToggleOffline } = handlers;
  return (
    <div className="album-track-actions">
      <BpmChipMenu
        track={track}
        metadataEditMode={metadataEditMode}
        disabled={flags.bpmPending}
        onAdjust={handlers.onAdjustBpm}
        onOpenEditor={handlers.onOpenBpmEditor}
      />
      <FavoriteButton track={track} disabled={flags.favoritePending} onToggleFavorite={handlers.onToggleFavorite} />
      {flags.offlineCopy !== 'not-offered' && onToggleOffline && (
        <OfflineToggleButton
          track={track}
          downloaded={flags.offlineCopy === 'present'}
          disabled={flags.offlinePending}
          onToggleOffline={onToggleOffline}
        />
      )}
      <RatingStars track={track} disabled={flags.ratingPending} onSetRating={handlers.onSetRating} />
      {editButtons ?? (
        <>
          <RowIconButton label={`Play ${track.title} next`} icon="next" onClick={() => handlers.onPlayNext?.(track)} />
          <RowIconButton
            label={`Add ${track.title} to queue`}
            icon="queue"
            className={flags.queued ? 'is-queued' : undefined}
            onClick={() => handlers.onAddToQueue?.(track)}
          />
          {handlers.onAddTrackToPlaylist && (
            <RowIconButton
              label={`Add ${track.title} to a playlist`}
              icon="addToPlaylist"
              onClick={() => handlers.onAddTrackToPlaylist?.(track)}
            />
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
export function SearchField({
  value,
  placeholder,
  label,
  onSearch,
}: {
  value: string;
  placeholder: string;
  label: string;
  onSearch(text: string): void;
}) {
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
