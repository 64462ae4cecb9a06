// The track list: header, playlist actions, genre focus, toolbar with filters, paging and the rows.
import { memo, useContext, useMemo, useRef, type CSSProperties, type ReactNode } from 'react';
import { ALL } from '../library/libraryIndex';
import type { GenreFocusOption } from '../library/libraryIndex';
import { albumKeyOfTrack } from '../library/albums';
import { formatDuration } from '../library/format';
import { TRACK_PAGE_SIZES, TRACK_SORT_CHOICES } from '../library/listing';
import type { VibeBand } from '../library/tempo';
import type { MetadataEditMode, SavedPlaylist, Track } from '../types';
import { DropdownSelect } from '../components/DropdownSelect';
import { CoverImage, initialOf } from '../components/CoverImage';
import { useStableCallbacks } from '../library/hooks';
import { AppStoreContext, useCurrentRecord, type AppStore } from '../state/appStore';
import { useShallowStable } from '../state/stable';
import {
  ActionButtons,
  RowActionButtons,
  RowIconButton,
  SearchField,
  playMetaText,
  rowActionFlags,
  type OfflineRowControls,
  type RowActionFlags,
  type TrackRowCallbacks,
} from './TrackRowActions';
import { TrackNumberIndicator } from './TrackWidgets';
import { useRowsDrawnFirst } from './useRowsDrawnFirst';
import type { TrackFilters, TrackFiltersPatch } from '../library/trackFilters';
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
  artistFilterValue: string;
  onArtistFilterChange(value: string): void;
  artistFilterOptions: readonly string[];
  genreFilterValue: string;
  onGenreFilterChange(value: string): void;
  genreFilterOptions: readonly string[];
  vibeFilterValue: string;
  onVibeFilterChange(value: string): void;
  vibeFilterOptions: readonly VibeBand[];
  yearFilterFromValue: string;
  onYearFilterFromChange(value: string): void;
  yearFilterToValue: string;
  onYearFilterToChange(value: string): void;
  yearFilterOptions: readonly string[];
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

/** The choices of the four filters. */
interface FilterOptions {
  artists: readonly string[];
  genres: readonly string[];
  vibes: readonly VibeBand[];
  years: readonly string[];
}

const NO_GENRES: readonly GenreFocusOption[] = [];
const NO_KEYS: readonly string[] = [];
const NO_PATHS: readonly string[] = [];
const NOT_OFFLINE = () => false;

/** What the rows show besides their tracks: marks of the player, of pending edits and of offline copies. */
interface TrackRowMarks extends Omit<TrackRowCallbacks, RowCommand> {
  currentPath: string | null;
  activeOfflineDownloadTrackPath?: string | null;
  activeOfflineDownloadTrackProgress?: number | null;
  /** Given where rows offer offline copies. */
  offline: Omit<OfflineRowControls, 'onToggleOffline'> | null;
}

type RowCommand =
  'onToggleFavorite' | 'onSetRating' | 'onAdjustBpm' | 'onOpenBpmEditor' | 'onPlayNext' | 'onAddToQueue' | 'onAddTrackToPlaylist';

const COMMANDS = [
  'onPlay',
  'onOpenAlbum',
  'onOpenArtist',
  'onPageChange',
  'onPageSizeChange',
  'onSearch',
  'onSortChange',
  'onArtistFilterChange',
  'onGenreFilterChange',
  'onVibeFilterChange',
  'onYearFilterFromChange',
  'onYearFilterToChange',
  'onClearTrackFilters',
  'onClearFilter',
  'onSaveAsPlaylist',
  'onRenamePlaylist',
  'onDeletePlaylist',
  'onPlayPlaylistPrimaryAction',
  'onShufflePlaylist',
  'onPlayPlaylistNext',
  'onAddPlaylistToQueue',
  'onToggleSmartPlaylistGenre',
  'onClearSmartPlaylistGenres',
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
] as const satisfies readonly (keyof TracksViewProps)[];

/**
 * The track list: header, playlist actions, genre focus, toolbar, paging and the rows. Each part is a
 * memoised component drawn again only when what it shows changes: the callbacks given may be new closures
 * at every drawing (the parts call the latest ones), so an edit of one track (a rating, a favourite)
 * redraws that track's row, and a keystroke in the search the rows and the search field.
 */
export function TracksView(props: TracksViewProps) {
  const {
    totalTracks,
    playlistMode = null,
    hideTrackToolbar = false,
    smartPlaylistGenreOptions = NO_GENRES,
    selectedSmartPlaylistGenres = NO_KEYS,
  } = props;
  const handlers = useStableCallbacks(props, COMMANDS);
  const filters = useFiltersOf(props);
  const filterOptions = useMemo(
    () => ({
      artists: props.artistFilterOptions,
      genres: props.genreFilterOptions,
      vibes: props.vibeFilterOptions,
      years: props.yearFilterOptions,
    }),
    [props.artistFilterOptions, props.genreFilterOptions, props.vibeFilterOptions, props.yearFilterOptions],
  );
  const marks = useRowMarks(props);
  const hasPlaylistActions = Boolean(
    handlers.onPlayPlaylistPrimaryAction || handlers.onPlayPlaylistNext || handlers.onAddPlaylistToQueue || handlers.onShufflePlaylist,
  );
  const editable = Boolean(playlistMode) && props.playlistTracksEditable !== false;
  // Only rows that offer playlist edits read the last entry: the others must not change with the list's length.
  const lastEntry = !editable
    ? -1
    : props.playlistSourceTotalCount !== undefined
      ? props.playlistSourceTotalCount - 1
      : Math.max(totalTracks - 1, 0);
  const paging = {
    totalTracks,
    currentPage: props.currentPage,
    pageCount: props.pageCount,
    pageStartIndex: props.pageStartIndex,
    pageSize: props.pageSize,
    shownCount: props.tracks.length,
  };
  return (
    <section className="view">
      <TracksHeader title={props.title} subtitle={props.subtitle} savedPlaylist={playlistMode !== null} handlers={handlers} />

      {hasPlaylistActions && <PlaylistActions primaryLabel={props.playlistPrimaryActionLabel} handlers={handlers} />}

      {smartPlaylistGenreOptions.length > 0 && (
        <GenreFocus options={smartPlaylistGenreOptions} selected={selectedSmartPlaylistGenres} handlers={handlers} />
      )}

      {!hideTrackToolbar && (
        <TracksToolbar
          search={props.search}
          sortValue={props.sortValue}
          filters={filters}
          filterOptions={filterOptions}
          hasTrackFilters={props.hasTrackFilters}
          saveActionLabel={props.saveActionLabel}
          playlistMode={playlistMode !== null}
          totalTracks={totalTracks}
          handlers={handlers}
        />
      )}

      {totalTracks === 0 ? (
        <div className="empty">
          <div className="empty-icon">♪</div>
          <h3>{props.emptyTitle}</h3>
          <p>{props.emptyMessage}</p>
        </div>
      ) : (
        <>
          <Pagination {...paging} handlers={handlers} />
          <TrackRows
            tracks={props.tracks}
            pageStartIndex={props.pageStartIndex}
            sourceIndices={props.playlistSourceTrackIndices}
            editable={editable}
            lastEntry={lastEntry}
            marks={marks}
            handlers={handlers}
          />
          <Pagination {...paging} handlers={handlers} />
        </>
      )}
    </section>
  );
}

/** The five filter values as one value, the same object while none of them changes. */
function useFiltersOf(props: TracksViewProps): TrackFilters {
  const {
    artistFilterValue: artist,
    genreFilterValue: genre,
    vibeFilterValue: vibe,
    yearFilterFromValue: yearFrom,
    yearFilterToValue: yearTo,
  } = props;
  return useMemo(() => ({ artist, genre, vibe, yearFrom, yearTo }), [artist, genre, vibe, yearFrom, yearTo]);
}

function useRowMarks(props: TracksViewProps): TrackRowMarks {
  const { showOfflineControls = false, isOfflineAvailable = NOT_OFFLINE, pendingOfflinePaths = NO_PATHS } = props;
  const offline = useMemo(
    () => (showOfflineControls ? { isOfflineAvailable, pendingOfflinePaths } : null),
    [showOfflineControls, isOfflineAvailable, pendingOfflinePaths],
  );
  return useShallowStable({
    metadataEditMode: props.metadataEditMode,
    currentPath: props.currentPath,
    queuePaths: props.queuePaths,
    pendingFavoritePaths: props.pendingFavoritePaths,
    pendingRatingPaths: props.pendingRatingPaths,
    pendingBpmPaths: props.pendingBpmPaths,
    activeOfflineDownloadTrackPath: props.activeOfflineDownloadTrackPath,
    activeOfflineDownloadTrackProgress: props.activeOfflineDownloadTrackProgress,
    offline,
  });
}

/** The list's filter changes as one patch, handed to the callback of each filter it sets. */
function filterChanges(handlers: Handlers) {
  return (patch: TrackFiltersPatch) => {
    if (patch.artist !== undefined) handlers.onArtistFilterChange(patch.artist);
    if (patch.genre !== undefined) handlers.onGenreFilterChange(patch.genre);
    if (patch.vibe !== undefined) handlers.onVibeFilterChange(patch.vibe);
    if (patch.yearFrom !== undefined) handlers.onYearFilterFromChange(patch.yearFrom);
    if (patch.yearTo !== undefined) handlers.onYearFilterToChange(patch.yearTo);
  };
}

type Handlers = Pick<TracksViewProps, (typeof COMMANDS)[number]>;

const TracksHeader = memo(function TracksHeader({
  title,
  subtitle,
  savedPlaylist,
  handlers,
}: {
  title: string;
  subtitle: string;
  savedPlaylist: boolean;
  handlers: Handlers;
}) {
  return (
    <header className="view-header tracks-view-header">
      <div>
        <p className="view-eyebrow">{subtitle}</p>
        <h1 className="view-title">{title}</h1>
      </div>
      <div className="view-actions tracks-header-actions">
        {handlers.onClearFilter && <GhostButton label="← All tracks" onClick={handlers.onClearFilter} />}
        {savedPlaylist && handlers.onRenamePlaylist && <GhostButton label="Rename" onClick={handlers.onRenamePlaylist} />}
        {savedPlaylist && handlers.onDeletePlaylist && <GhostButton label="Delete" onClick={handlers.onDeletePlaylist} />}
      </div>
    </header>
  );
});

const PlaylistActions = memo(function PlaylistActions({ primaryLabel, handlers }: { primaryLabel?: string; handlers: Handlers }) {
  return (
    <ActionButtons
      className="tracks-playlist-actions"
      actions={[
        { label: primaryLabel ?? '▶ Play', onClick: handlers.onPlayPlaylistPrimaryAction, primary: true },
        { label: '≫ Play next', onClick: handlers.onPlayPlaylistNext },
        { label: '+ Add to queue', onClick: handlers.onAddPlaylistToQueue },
        { label: '⤮ Shuffle', onClick: handlers.onShufflePlaylist },
      ]}
    />
  );
});

const GenreFocus = memo(function GenreFocus({
  options,
  selected,
  handlers,
}: {
  options: readonly GenreFocusOption[];
  selected: readonly string[];
  handlers: Handlers;
}) {
  return (
    <section className="playlist-focus" aria-label="Focus this mix by genre">
      <div className="playlist-focus-head">
        <span>Focus this mix</span>
        {selected.length > 0 && handlers.onClearSmartPlaylistGenres && (
          <button type="button" className="ghost-button playlist-focus-clear" onClick={handlers.onClearSmartPlaylistGenres}>
            Clear
          </button>
        )}
      </div>
      <div className="playlist-focus-pills">
        {options.map((option) => (
          <button
            key={option.key}
            type="button"
            className={`playlist-focus-pill${selected.includes(option.key) ? ' is-active' : ''}`}
            aria-pressed={selected.includes(option.key)}
            onClick={() => handlers.onToggleSmartPlaylistGenre?.(option.key)}
          >
            {option.label}
            <span className="playlist-focus-pill-count">{option.count}</span>
          </button>
        ))}
      </div>
    </section>
  );
});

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
const Select = memo(function Select({
  label,
  value,
  options,
  onChange,
  className = '',
}: {
  label: string;
  value: string;
  options: readonly Choice[];
  onChange(value: string): void;
  className?: string;
}) {
  return (
    <DropdownSelect
      className={`view-select tracks-select ${className}`.trim()}
      aria-label={label}
      value={value}
      onChange={(e) => onChange(e.currentTarget.value)}
    >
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

const TracksToolbar = memo(function TracksToolbar({
  search,
  sortValue,
  filters,
  filterOptions,
  hasTrackFilters,
  saveActionLabel,
  playlistMode,
  totalTracks,
  handlers,
}: {
  search: string;
  sortValue?: string;
  filters: TrackFilters;
  filterOptions: FilterOptions;
  hasTrackFilters: boolean;
  saveActionLabel?: string;
  playlistMode: boolean;
  totalTracks: number;
  handlers: Handlers;
}) {
  const choices = useFilterChoices(filterOptions);
  const onFiltersChange = useMemo(() => filterChanges(handlers), [handlers]);
  return (
    <div className={`tracks-toolbar${playlistMode ? ' is-playlist-mode' : ''}`}>
      <div className="tracks-toolbar-main">
        <SearchField value={search} placeholder="Search title, artist, album…" label="Search tracks" onSearch={handlers.onSearch} />
      </div>
      <div className="tracks-toolbar-actions">
        {sortValue !== undefined && handlers.onSortChange && (
          <div className="tracks-toolbar-control tracks-toolbar-sort">
            <span className="view-select-label">Sort</span>
            <Select label="Sort" value={sortValue} options={TRACK_SORT_CHOICES} onChange={handlers.onSortChange} />
          </div>
        )}
      </div>
      {!playlistMode && (
        <>
          <FilterCards filters={filters} choices={choices} onFiltersChange={onFiltersChange} />
          <div className="tracks-toolbar-footer">
            <span className="tracks-filter-status">
              {hasTrackFilters ? 'Filters are shaping this view' : 'Save this filtered view as a playlist snapshot'}
            </span>
            <div className="tracks-toolbar-footer-actions">
              {hasTrackFilters && <GhostButton label="Clear filters" onClick={handlers.onClearTrackFilters} />}
              {handlers.onSaveAsPlaylist && (
                <GhostButton
                  label={saveActionLabel ?? '+ Save as playlist'}
                  onClick={handlers.onSaveAsPlaylist}
                  disabled={totalTracks === 0}
                />
              )}
            </div>
          </div>
        </>
      )}
    </div>
  );
});

type FilterChoices = Record<'artists' | 'genres' | 'vibes' | 'yearsFrom' | 'yearsTo', readonly Choice[]>;

/** The choices of each filter, made again only when the options do (they follow the listed scope). */
function useFilterChoices(options: FilterOptions): FilterChoices {
  return useMemo(
    () => ({
      artists: withAll('All artists', textChoices(options.artists)),
      genres: withAll('All genres', textChoices(options.genres)),
      vibes: withAll(
        'All vibes',
        options.vibes.map((band) => ({ value: band.key, label: band.label })),
      ),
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

const Pagination = memo(function Pagination({
  totalTracks,
  currentPage,
  pageCount,
  pageStartIndex,
  pageSize,
  shownCount,
  handlers,
}: {
  totalTracks: number;
  currentPage: number;
  pageCount: number;
  pageStartIndex: number;
  pageSize: number;
  shownCount: number;
  handlers: Handlers;
}) {
  const last = Math.min(pageStartIndex + shownCount, totalTracks);
  const page = (label: string, target: number, disabled: boolean) => (
    <GhostButton label={label} disabled={disabled} onClick={() => handlers.onPageChange(target)} />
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
            onChange={(value) => handlers.onPageSizeChange(Number(value))}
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
});

/**
 * The rows of the page. Each row gets only plain values and callbacks that keep their identity, so that
 * a drawing of the list (a keystroke in the search, a tick of the player, an edit of one track) redraws
 * only the rows whose track or marks changed.
 */
const TrackRows = memo(function TrackRows({
  tracks,
  pageStartIndex,
  sourceIndices,
  editable,
  lastEntry,
  marks,
  handlers,
}: {
  tracks: readonly Track[];
  pageStartIndex: number;
  sourceIndices?: readonly number[];
  editable: boolean;
  lastEntry: number;
  marks: TrackRowMarks;
  handlers: Handlers;
}) {
  const rowKeys = useMemo(() => trackRowKeys(tracks), [tracks]);
  const listRef = useRef<HTMLDivElement>(null);
  const drawing = useRowsDrawnFirst(listRef, rowKeys);
  const offline = marks.offline && handlers.onToggleOffline ? { ...marks.offline, onToggleOffline: handlers.onToggleOffline } : null;
  const store = useContext(AppStoreContext);
  return (
    <div
      className="track-list"
      ref={listRef}
      style={{ '--track-index-digits': String(pageStartIndex + tracks.length).length } as CSSProperties}
    >
      {tracks.map((track, row) => {
        if (!drawing.isDrawn(row)) {
          return <div key={rowKeys[row]} className="track-row-stand-in" style={{ height: drawing.standInHeight }} />;
        }
        const downloading = track.path === marks.activeOfflineDownloadTrackPath;
        const overall = pageStartIndex + row;
        return (
          <TrackRow
            key={rowKeys[row]}
            {...rowActionFlags(track, marks, offline)}
            track={track}
            store={store}
            number={overall + 1}
            playing={track.path === marks.currentPath}
            downloading={downloading}
            downloadProgress={downloading ? marks.activeOfflineDownloadTrackProgress : null}
            metadataEditMode={marks.metadataEditMode}
            playlistEntry={editable ? (sourceIndices?.[row] ?? overall) : null}
            lastPlaylistEntry={lastEntry}
            handlers={handlers}
          />
        );
      })}
    </div>
  );
});

interface TrackRowProps extends RowActionFlags {
  /** The listed record; the row draws the store's current record of its track. */
  track: Track;
  store: AppStore | null;
  number: number;
  playing: boolean;
  downloading: boolean;
  downloadProgress?: number | null;
  metadataEditMode: MetadataEditMode;
  /** The stored entry of an editable saved playlist the row stands for (-1 for none); null elsewhere. */
  playlistEntry: number | null;
  lastPlaylistEntry: number;
  handlers: Handlers;
}

/**
 * A row needs drawing again when a value it shows changed. Its record it reads from the store: a newly
 * listed record that the store has as the successor of the one drawn is already drawn (the store told the
 * row first).
 */
function sameRow(previous: TrackRowProps, next: TrackRowProps): boolean {
  const keys = Object.keys(next) as (keyof TrackRowProps)[];
  if (keys.length !== Object.keys(previous).length) return false;
  if (keys.some((key) => key !== 'track' && !Object.is(previous[key], next[key]))) return false;
  return previous.track === next.track || next.store?.currentRecord(previous.track) === next.track;
}

const TrackRow = memo(function TrackRow({
  track: listed,
  store,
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
  const track = useCurrentRecord(store, listed);
  const albumKey = albumKeyOfTrack(track);
  // Playlist edits address the stored playlist entry the row stands for, not its place on screen.
  const editButtons =
    playlistEntry !== null ? <PlaylistEditButtons source={playlistEntry} lastIndex={lastPlaylistEntry} handlers={handlers} /> : undefined;

  return (
    <div className={`track-row${playing ? ' playing' : ''}`}>
      <CoverImage trackPath={track.path} fallback={initialOf([track.album, track.title], '♪')} size="md" imageMode="deferred" lazyLoad />
      <button type="button" className="track-row-main" onClick={() => handlers.onPlay(track)}>
        <span className="track-index">
          <TrackNumberIndicator
            value={number}
            isCurrent={playing}
            downloadState={downloading ? 'active' : 'idle'}
            progressRatio={downloadProgress}
          />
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
}, sameRow);

function PlaylistEditButtons({ source, lastIndex, handlers }: { source: number; lastIndex: number; handlers: Handlers }) {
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
