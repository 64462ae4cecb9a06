// The album grid with its sort and source filter, and the album card shared with other screens.
import type { ReactNode } from 'react';
import type { AlbumSummary, FilterOption } from '../library/libraryIndex';
import { ALBUM_SORT_CHOICES } from '../library/listing';
import { DropdownSelect } from '../components/DropdownSelect';
import { CoverImage, initialOf } from '../components/CoverImage';
import { Icon } from '../components/icons';
import { rowClick } from './TrackWidgets';
import '../styles/views.css';

export interface AlbumCardActions {
  onSelect(albumKey: string): void;
  onPlayAlbum(albumKey: string): void;
  onPlayNextAlbum(albumKey: string): void;
  onAddAlbumToQueue(albumKey: string): void;
}

interface AlbumCardProps extends AlbumCardActions {
  album: AlbumSummary;
  /** The line under the title; the artist unless the screen says otherwise. */
  subline?: ReactNode;
  /** Covers on screens with few cards load at once instead of lazily. */
  eager?: boolean;
}

export function AlbumCard({ album, subline, eager = false, ...actions }: AlbumCardProps) {
  const { key, album: title } = album;
  return (
    <div className="card-wrap has-card-play">
      <button type="button" className="card" onClick={() => actions.onSelect(key)}>
        <CoverImage
          trackPath={album.samplePath}
          fallback={initialOf([title], '◉')}
          size="card"
          offlineAvailability={album.offlineAvailability}
          imageMode={eager ? 'default' : 'deferred'}
          lazyLoad={!eager}
        />
        <div className="card-title">{title}</div>
        {subline === undefined ? (
          <>
            <div className="card-sub">{album.artist ?? 'Various artists'}</div>
            {album.year !== null && <div className="card-meta">{album.year}</div>}
          </>
        ) : (
          subline
        )}
      </button>
      <button
        type="button"
        className="card-play"
        data-label="Play"
        aria-label={`Play ${title}`}
        onClick={rowClick(() => actions.onPlayAlbum(key))}
      >
        ▶
      </button>
      <div className="card-actions">
        <button
          type="button"
          className="card-mini-action"
          data-label="Play next"
          aria-label={`Play ${title} next`}
          onClick={rowClick(() => actions.onPlayNextAlbum(key))}
        >
          <Icon name="next" size={18} />
        </button>
        <button
          type="button"
          className="card-mini-action"
          data-label="Add to queue"
          aria-label={`Add ${title} to queue`}
          onClick={rowClick(() => actions.onAddAlbumToQueue(key))}
        >
          <Icon name="queue" size={18} />
        </button>
      </div>
    </div>
  );
}

export interface AlbumsViewProps extends AlbumCardActions {
  albums: readonly AlbumSummary[];
  sortValue: string;
  onSortChange(value: string): void;
  sourceFilterValue: string;
  sourceFilterOptions: readonly FilterOption[];
  onSourceFilterChange(value: string): void;
}

function emptyAlbumsText(filter: string, options: readonly FilterOption[]): { title: string; hint?: string } {
  if (filter === 'all') return { title: 'No albums' };
  if (filter === 'unassigned') return { title: 'No unassigned albums', hint: 'Albums with no source tag will appear here.' };
  const option = options.find((o) => o.value === filter);
  return { title: `No ${option ? option.label.toLowerCase() : 'matching albums'}` };
}

export function AlbumsView({
  albums,
  sortValue,
  onSortChange,
  sourceFilterValue,
  sourceFilterOptions,
  onSourceFilterChange,
  ...actions
}: AlbumsViewProps) {
  const empty = emptyAlbumsText(sourceFilterValue, sourceFilterOptions);
  return (
    <section className="view">
      <header className="view-header album-view-header">
        <div>
          <p className="view-eyebrow">Library</p>
          <h1 className="view-title">Albums</h1>
        </div>
        <div className="view-actions album-view-actions">
          <label className="view-select-wrap">
            <span className="view-select-label">Sort</span>
            <DropdownSelect
              className="view-select"
              aria-label="Sort"
              value={sortValue}
              onChange={(e) => onSortChange(e.currentTarget.value)}
            >
              {ALBUM_SORT_CHOICES.map((choice) => (
                <option key={choice.value} value={choice.value}>
                  {choice.label}
                </option>
              ))}
            </DropdownSelect>
          </label>
          <label className="view-select-wrap">
            <span className="view-select-label">Filter</span>
            <DropdownSelect
              className="view-select"
              aria-label="Filter"
              value={sourceFilterValue}
              onChange={(e) => onSourceFilterChange(e.currentTarget.value)}
            >
              {sourceFilterOptions.map((option) => (
                <option key={option.value} value={option.value}>
                  {`${option.label} (${option.count})`}
                </option>
              ))}
            </DropdownSelect>
          </label>
        </div>
      </header>
      {albums.length === 0 ? (
        <div className="empty">
          <div className="empty-icon">◉</div>
          <h3>{empty.title}</h3>
          {empty.hint && <p>{empty.hint}</p>}
        </div>
      ) : (
        <div className="card-grid">
          {albums.map((album) => (
            <AlbumCard key={album.key} album={album} {...actions} />
          ))}
        </div>
      )}
    </section>
  );
}
