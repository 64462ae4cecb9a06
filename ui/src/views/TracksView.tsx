// The track list: header, playlist actions, genre focus, toolbar with filters, paging and the rows.
import { memo, useMemo, useRef, type CSSProperties, type ReactNode } from 'react';
import { ALL } from '../library/libraryIndex';
import type { GenreFocusOption } from '../library/libraryIndex';
import { albumKeyOfTrack } from '../library/albums';
import { formatDuration } from '../library/format';
import { TRACK_PAGE_SIZES, TRACK_SORT_CHOICES } from '../library/listing';
import type { MetadataEditMode, SavedPlaylist, Track } from '../types';
import { DropdownSelect } from '../components/DropdownSelect';
import { CoverImage, initialOf } from '../components/CoverImage';
import { useStableCallbacks } from '../library/hooks';
import {
  ActionButtons,
  RowActionButtons,
  RowIconButton,
  SearchField,
  playMetaText,
  rowActionFlags,
  type RowActionFlags,
  type TrackRowCallbacks,
} from './TrackRowActions';
import { TrackNumberIndicator } from './TrackWidgets';
import { useRowsDrawnFirst } from './useRowsDrawnFirst';
import type { TrackFilterOptions, TrackFilters, TrackFiltersPatch } from './trackFilters';
import '../styles/views.css';

export interface TracksViewProps extends TrackRowCallbacks {
  tracks: Track[];
  totalTracks: number;
  currentPage: number;
  pageCount: number;
  pageStartIndex: number;
  onPageChange(page: number): void;
  pageSize: number;
  onPageSizeChange(size: number): void;
  playlistSourceTrackIndices?: readonly number[];
  playlistSourceTotalCount?: number;
  search: string;
  onSearch(text: string): void;
  sortValue?: string;
  onSortChange?(value: string): void;
  filters: TrackFilters;
  onFiltersChange(patch: TrackFiltersPatch): void;
  filterOptions: TrackFilterOptions;
  hasTrackFilters: boolean;
  onClearTrackFilters(): void;
  currentPath: string | null;
  isPlaying: boolean;
  onPlay(track: Track): void;
  playlistMode?: SavedPlaylist | null;
  playlistTracksEditable?: boolean;
  onMovePlaylistTrack?(fromIndex: number, toIndex: number): void;
  onRemovePlaylistTrack?(index: number): void;
  onRenamePlaylist?(): void;
  onDeletePlaylist?(): void;
  onSaveAsPlaylist?(): void;
  saveActionLabel?: string;
  hideTrackToolbar?: boolean;
  smartPlaylistGenreOptions?: readonly GenreFocusOption[];
  selectedSmartPlaylistGenres?: readonly string[];
  onToggleSmartPlaylistGenre?(key: string): void;
  onClearSmartPlaylistGenres?(): void;
  showOfflineControls?: boolean;
  isOfflineAvailable?(path: string): boolean;
  pendingOfflinePaths?: readonly string[];
  activeOfflineDownloadTrackPath?: string | null;
  activeOfflineDownloadTrackProgress?: number | null;
  onToggleOffline?(track: Track, download: boolean): void;
  playlistPrimaryActionLabel?: string;
  onPlayPlaylistPrimaryAction?(): void;
  onShufflePlaylist?(): void;
  onPlayPlaylistNext?(): void;
  onAddPlaylistToQueue?(): void;
  title: string;
  subtitle: string;
  onClearFilter?(): void;
  onOpenAlbum(albumKey: string): void;
  onOpenArtist(name: string): void;
  emptyTitle: string;
  emptyMessage: string;
}

const NO_GENRES: readonly GenreFocusOption[] = [];
const NO_KEYS: readonly string[] = [];

export function TracksView(props: TracksViewProps) {
  const {
    totalTracks,
    playlistMode = null,
    hideTrackToolbar = false,
    smartPlaylistGenreOptions = NO_GENRES,
    selectedSmartPlaylistGenres = NO_KEYS,
  } = props;
  const hasPlaylistActions = Boolean(
    props.onPlayPlaylistPrimaryAction || props.onPlayPlaylistNext || props.onAddPlaylistToQueue || props.onShufflePlaylist,
  );
  return (
    <section className="view">
      <header className="view-header tracks-view-header">
        <div>
          <p className="view-eyebrow">{props.subtitle}</p>
          <h1 className="view-title">{props.title}</h1>
        </div>
        <div className="view-actions tracks-header-actions">
          {props.onClearFilter && <GhostButton label="← All tracks" onClick={props.onClearFilter} />}
          {playlistMode && props.onRenamePlaylist && <GhostButton label="Rename" onClick={props.onRenamePlaylist} />}
          {playlistMode && props.onDeletePlaylist && <GhostButton label="Delete" onClick={props.onDeletePlaylist} />}
        </div>
      </header>

      {hasPlaylistActions && (
        <ActionButtons
          className="tracks-playlist-actions"
          actions={[
            { label: props.playlistPrimaryActionLabel ?? '▶ Play', onClick: props.onPlayPlaylistPrimaryAction, primary: true },
            { label: '≫ Play next', onClick: props.onPlayPlaylistNext },
            { label: '+ Add to queue', onClick: props.onAddPlaylistToQueue },
            { label: '⤮ Shuffle', onClick: props.onShufflePlaylist },
          ]}
        />
      )}

      {smartPlaylistGenreOptions.length > 0 && (
        <section className="playlist-focus" aria-label="Focus this mix by genre">
          <div className="playlist-focus-head">
            <span>Focus this mix</span>
            {selectedSmartPlaylistGenres.length > 0 && props.onClearSmartPlaylistGenres && (
              <button type="button" className="ghost-button playlist-focus-clear" onClick={props.onClearSmartPlaylistGenres}>
                Clear
              </button>
            )}
          </div>
          <div className="playlist-focus-pills">
            {smartPlaylistGenreOptions.map((option) => (
              <button
                key={option.key}
                type="button"
                className={`playlist-focus-pill${selectedSmartPlaylistGenres.includes(option.key) ? ' is-active' : ''}`}
                aria-pressed={selectedSmartPlaylistGenres.includes(option.key)}
                onClick={() => props.onToggleSmartPlaylistGenre?.(option.key)}
              >
                {option.label}
                <span className="playlist-focus-pill-count">{option.count}</span>
              </button>
            ))}
          </div>
        </section>
      )}

      {!hideTrackToolbar && <TracksToolbar {...props} playlistMode={playlistMode} />}

      {totalTracks === 0 ? (
        <div className="empty">
          <div className="empty-icon">♪</div>
          <h3>{props.emptyTitle}</h3>
          <p>{props.emptyMessage}</p>
        </div>
      ) : (
        <>
          <Pagination {...props} />
          <TrackRows {...props} />
          <Pagination {...props} />
        </>
      )}
    </section>
  );
}

/**
 * A key per row that follows its track, so that a row whose track stays listed (while a search narrows
 * the list) is kept rather than made anew. A saved playlist may list one track twice: the count of
 * earlier rows of the same track keeps their keys apart.
 */
export function trackRowKeys(tracks: readonly Track[]): string[] {
  const seen = new Map<string, number>();
  return tracks.map((track) => {
    const count = seen.get(track.id) ?? 0;
    seen.set(track.id, count + 1);
    return `${track.id}:${count}`;
  });
}

function GhostButton({ label, onClick, disabled }: { label: string; onClick(): void; disabled?: boolean }) {
  return (
    <button type="button" className="ghost-button" onClick={onClick} disabled={disabled}>
      {label}
    </button>
  );
}

interface Choice {
  value: string;
  label: string;
}

// Memoised: the artist list can run to thousands of choices, and typing in the search must not redraw it.
const Select = memo(function Select({ label, value, options, onChange, className = '' }: { label: string; value: string; options: readonly Choice[]; onChange(value: string): void; className?: string }) {
  return (
    <DropdownSelect className={`view-select tracks-select ${className}`.trim()} aria-label={label} value={value} onChange={(e) => onChange(e.currentTarget.value)}>
      {options.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </DropdownSelect>
  );
});

const withAll = (allLabel: string, options: Choice[]): Choice[] => [{ value: ALL, label: allLabel }, ...options];
const textChoices = (texts: readonly string[]) => texts.map((text) => ({ value: text, label: text }));
const PAGE_SIZE_CHOICES = TRACK_PAGE_SIZES.map((size) => ({ value: String(size), label: `${size} tracks` }));

function TracksToolbar(props: TracksViewProps & { playlistMode: SavedPlaylist | null }) {
  const { playlistMode, filters, onFiltersChange, filterOptions } = props;
  const choices = useFilterChoices(filterOptions);
  return (
    <div className={`tracks-toolbar${playlistMode ? ' is-playlist-mode' : ''}`}>
      <div className="tracks-toolbar-main">
        <SearchField value={props.search} placeholder="Search title, artist, album…" label="Search tracks" onSearch={props.onSearch} />
      </div>
      <div className="tracks-toolbar-actions">
        {props.sortValue !== undefined && props.onSortChange && (
          <div className="tracks-toolbar-control tracks-toolbar-sort">
            <span className="view-select-label">Sort</span>
            <Select label="Sort" value={props.sortValue} options={TRACK_SORT_CHOICES} onChange={props.onSortChange} />
          </div>
        )}
      </div>
      {!playlistMode && (
        <>
          <FilterCards filters={filters} choices={choices} onFiltersChange={onFiltersChange} />
          <div className="tracks-toolbar-footer">
            <span className="tracks-filter-status">
              {props.hasTrackFilters ? 'Filters are shaping this view' : 'Save this filtered view as a playlist snapshot'}
            </span>
            <div className="tracks-toolbar-footer-actions">
              {props.hasTrackFilters && <GhostButton label="Clear filters" onClick={props.onClearTrackFilters} />}
              {props.onSaveAsPlaylist && (
                <GhostButton label={props.saveActionLabel ?? '+ Save as playlist'} onClick={props.onSaveAsPlaylist} disabled={props.totalTracks === 0} />
              )}
            </div>
          </div>
        </>
      )}
    </div>
  );
}

type FilterChoices = Record<'artists' | 'genres' | 'vibes' | 'yearsFrom' | 'yearsTo', readonly Choice[]>;

/** The choices of each filter, made again only when the options do (they follow the listed scope). */
function useFilterChoices(options: TrackFilterOptions): FilterChoices {
  return useMemo(
    () => ({
      artists: withAll('All artists', textChoices(options.artists)),
      genres: withAll('All genres', textChoices(options.genres)),
      vibes: withAll('All vibes', options.vibes.map((band) => ({ value: band.key, label: band.label }))),
      yearsFrom: withAll('From', textChoices(options.years)),
      yearsTo: withAll('To', textChoices(options.years)),
    }),
    [options],
  );
}

const FilterCards = memo(function FilterCards({
  filters,
  choices,
  onFiltersChange,
}: {
  filters: TrackFilters;
  choices: FilterChoices;
  onFiltersChange(patch: TrackFiltersPatch): void;
}) {
  const change = useMemo(
    () => ({
      artist: (artist: string) => onFiltersChange({ artist }),
      genre: (genre: string) => onFiltersChange({ genre }),
      vibe: (vibe: string) => onFiltersChange({ vibe }),
      yearFrom: (yearFrom: string) => onFiltersChange({ yearFrom }),
      yearTo: (yearTo: string) => onFiltersChange({ yearTo }),
    }),
    [onFiltersChange],
  );
  return (
    <div className="tracks-filter-grid">
      <FilterCard title="Artist">
        <Select label="Artist" value={filters.artist} options={choices.artists} onChange={change.artist} />
      </FilterCard>
      <FilterCard title="Genre">
        <Select label="Genre" value={filters.genre} options={choices.genres} onChange={change.genre} />
      </FilterCard>
      <FilterCard title="Vibe">
        <Select label="Vibe" value={filters.vibe} options={choices.vibes} onChange={change.vibe} />
      </FilterCard>
      <FilterCard title="Year" className="tracks-filter-card-year">
        <div className="tracks-year-range">
          <Select label="From year" value={filters.yearFrom} options={choices.yearsFrom} onChange={change.yearFrom} />
          <span className="tracks-year-range-separator">→</span>
          <Select label="To year" value={filters.yearTo} options={choices.yearsTo} onChange={change.yearTo} />
        </div>
      </FilterCard>
    </div>
  );
});

function FilterCard({ title, className = '', children }: { title: string; className?: string; children: ReactNode }) {
  return (
    <div className={`tracks-filter-card ${className}`.trim()}>
      <span className="view-select-label">{title}</span>
      {children}
    </div>
  );
}

function Pagination({ totalTracks, currentPage, pageCount, pageStartIndex, tracks, pageSize, onPageChange, onPageSizeChange }: TracksViewProps) {
  const last = Math.min(pageStartIndex + tracks.length, totalTracks);
  const page = (label: string, target: number, disabled: boolean) => (
    <GhostButton label={label} disabled={disabled} onClick={() => onPageChange(target)} />
  );
  return (
    <nav className="tracks-pagination" aria-label="Track list pagination">
      <span className="tracks-pagination-summary">{`Showing ${pageStartIndex + 1}-${last} of ${totalTracks} tracks`}</span>
      <div className="tracks-pagination-actions">
        <div className="tracks-pagination-size">
          <span className="view-select-label">Page size</span>
          <Select
            label="Page size"
            value={String(pageSize)}
            options={PAGE_SIZE_CHOICES}
            onChange={(value) => onPageSizeChange(Number(value))}
          />
        </div>
        {pageCount > 1 && (
          <>
            {page('« First', 1, currentPage <= 1)}
            {page('‹ Prev', Math.max(1, currentPage - 1), currentPage <= 1)}
            <span className="tracks-pagination-page">{`Page ${currentPage} of ${pageCount}`}</span>
            {page('Next ›', Math.min(pageCount, currentPage + 1), currentPage >= pageCount)}
            {page('Last »', pageCount, currentPage >= pageCount)}
          </>
        )}
      </div>
    </nav>
  );
}

const ROW_CALLBACKS = [
  'onPlay',
  'onOpenArtist',
  'onOpenAlbum',
  'onMovePlaylistTrack',
  'onRemovePlaylistTrack',
  'onToggleFavorite',
  'onSetRating',
  'onAdjustBpm',
  'onOpenBpmEditor',
  'onPlayNext',
  'onAddToQueue',
  'onAddTrackToPlaylist',
  'onToggleOffline',
] as const;
type RowHandlers = Pick<TracksViewProps, (typeof ROW_CALLBACKS)[number]>;

/**
 * The rows of the page. Each row gets only plain values and callbacks that keep their identity, so that
 * a drawing of the list (a keystroke in the search, a tick of the player) redraws only the rows whose
 * track or marks changed.
 */
function TrackRows(props: TracksViewProps) {
  const { tracks, pageStartIndex, playlistSourceTrackIndices, currentPath } = props;
  const rowKeys = useMemo(() => trackRowKeys(tracks), [tracks]);
  const listRef = useRef<HTMLDivElement>(null);
  const drawing = useRowsDrawnFirst(listRef, rowKeys);
  const handlers: RowHandlers = useStableCallbacks(props, ROW_CALLBACKS);
  const offline =
    props.showOfflineControls && props.onToggleOffline
      ? {
          isOfflineAvailable: props.isOfflineAvailable ?? (() => false),
          pendingOfflinePaths: props.pendingOfflinePaths ?? [],
          onToggleOffline: props.onToggleOffline,
        }
      : null;
  const editable = Boolean(props.playlistMode) && props.playlistTracksEditable !== false;
  // Only rows that offer playlist edits read the last entry: the others must not change with the list's length.
  const lastEntry = !editable
    ? -1
    : props.playlistSourceTotalCount !== undefined
      ? props.playlistSourceTotalCount - 1
      : Math.max(props.totalTracks - 1, 0);
  return (
    <div className="track-list" ref={listRef} style={{ '--track-index-digits': String(pageStartIndex + tracks.length).length } as CSSProperties}>
      {tracks.map((track, row) => {
        if (!drawing.isDrawn(row)) {
          return <div key={rowKeys[row]} className="track-row-stand-in" style={{ height: drawing.standInHeight }} />;
        }
        const downloading = track.path === props.activeOfflineDownloadTrackPath;
        const overall = pageStartIndex + row;
        return (
          <TrackRow
            key={rowKeys[row]}
            {...rowActionFlags(track, props, offline)}
            track={track}
            number={overall + 1}
            playing={track.path === currentPath}
            downloading={downloading}
            downloadProgress={downloading ? props.activeOfflineDownloadTrackProgress : null}
            metadataEditMode={props.metadataEditMode}
            playlistEntry={editable ? (playlistSourceTrackIndices?.[row] ?? overall) : null}
            lastPlaylistEntry={lastEntry}
            handlers={handlers}
          />
        );
      })}
    </div>
  );
}

interface TrackRowProps extends RowActionFlags {
  track: Track;
  number: number;
  playing: boolean;
  downloading: boolean;
  downloadProgress?: number | null;
  metadataEditMode: MetadataEditMode;
  /** The stored entry of an editable saved playlist the row stands for (-1 for none); null elsewhere. */
  playlistEntry: number | null;
  lastPlaylistEntry: number;
  handlers: RowHandlers;
}

const TrackRow = memo(function TrackRow({
  track,
  number,
  playing,
  downloading,
  downloadProgress,
  metadataEditMode,
  playlistEntry,
  lastPlaylistEntry,
  handlers,
  ...flags
}: TrackRowProps) {
  const albumKey = albumKeyOfTrack(track);
  // Playlist edits address the stored playlist entry the row stands for, not its place on screen.
  const editButtons =
    playlistEntry !== null ? <PlaylistEditButtons source={playlistEntry} lastIndex={lastPlaylistEntry} handlers={handlers} /> : undefined;

  return (
    <div className={`track-row${playing ? ' playing' : ''}`}>
      <CoverImage trackPath={track.path} fallback={initialOf([track.album, track.title], '♪')} size="md" imageMode="deferred" lazyLoad />
      <button type="button" className="track-row-main" onClick={() => handlers.onPlay(track)}>
        <span className="track-index">
          <TrackNumberIndicator value={number} isCurrent={playing} downloadState={downloading ? 'active' : 'idle'} progressRatio={downloadProgress} />
        </span>
        <span className="track-title-wrap">
          <span className="track-title">{track.title}</span>
          <span className="track-play-meta">{playMetaText(track)}</span>
        </span>
        <span className="track-duration">{formatDuration(track.duration_seconds)}</span>
      </button>
      <div className="track-context-wrap">
        <span className="track-artist-wrap">
          {track.artist ? (
            <button type="button" className="track-detail-link" onClick={() => handlers.onOpenArtist(track.artist!)}>
              {track.artist}
            </button>
          ) : (
            <span className="track-detail-link is-static">Unknown artist</span>
          )}
        </span>
        <span className="track-album-wrap">
          {albumKey ? (
            <button type="button" className="track-detail-link track-detail-subtle" onClick={() => handlers.onOpenAlbum(albumKey)}>
              {track.album}
            </button>
          ) : (
            <span className="track-detail-link track-detail-subtle is-static">Standalone track</span>
          )}
        </span>
      </div>
      <RowActionButtons {...flags} track={track} metadataEditMode={metadataEditMode} handlers={handlers} editButtons={editButtons} />
    </div>
  );
});

function PlaylistEditButtons({ source, lastIndex, handlers }: { source: number; lastIndex: number; handlers: RowHandlers }) {
  return (
    <>
      <RowIconButton label="Move up" disabled={source <= 0} onClick={() => handlers.onMovePlaylistTrack?.(source, Math.max(source - 1, 0))}>
        ↑
      </RowIconButton>
      <RowIconButton
        label="Move down"
        disabled={source < 0 || source >= lastIndex}
        onClick={() => handlers.onMovePlaylistTrack?.(source, Math.min(source + 1, lastIndex))}
      >
        ↓
      </RowIconButton>
      <RowIconButton label="Remove" className="is-danger" disabled={source < 0} onClick={() => handlers.onRemovePlaylistTrack?.(source)}>
        ×
      </RowIconButton>
    </>
  );
}
