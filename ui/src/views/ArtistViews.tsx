// The artist list, the artist screen and the artist picture with its fallbacks.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { NativeBridge } from '../bridge/nativeBridge';
import { errorMessage } from '../bridge/errors';
import { useArtistImage, useArtistInfo, useCoverArt } from '../artwork/hooks';
import { chooseImageFile } from '../actions/nativeDialog';
import { useNearViewport } from '../library/hooks';
import type { AlbumSummary, ArtistSummary } from '../library/libraryIndex';
import { artistOfTrackInMode } from '../library/libraryIndex';
import { albumKeyOfTrack } from '../library/albums';
import { albumTrackCountText, formatDuration, plural, trackDetailText } from '../library/format';
import { ARTIST_SCOPE_CHOICES, ARTIST_SORT_CHOICES, compareText, trackComparator } from '../library/listing';
import type { Track } from '../types';
import { DropdownSelect } from '../components/DropdownSelect';
import { AlbumCard, type AlbumCardActions } from './AlbumsView';
import { RefreshOverlay, SourceLink } from './AlbumDetailView';
import { CoverImage, initialOf, type ImageMode } from '../components/CoverImage';
import { Icon } from '../components/icons';
import {
  ActionButtons,
  DetailBackdrop,
  RowNumber,
  SearchField,
  TrackRowActions,
  isPlayingRow,
  playMetaText,
  type TrackRowCallbacks,
} from './TrackRowActions';
import { useDismiss } from './TrackWidgets';
import '../styles/views.css';

// ---------------------------------------------------------------- avatar

export interface ArtistAvatarProps {
  name: string;
  size: string;
  /** When given, even as null, the avatar does no picture lookup of its own. */
  urlOverride?: string | null;
  fallbackTrackPath?: string | null;
  imageMode?: ImageMode;
  lazyLoad?: boolean;
}

const AVATAR_CLASSES: Record<string, string> = { hero: 'artist-portrait', lg: 'avatar avatar-lg' };

export function ArtistAvatar({ name, size, urlOverride, fallbackTrackPath, imageMode = 'default', lazyLoad = false }: ArtistAvatarProps) {
  const { ref, near } = useNearViewport<HTMLDivElement>(lazyLoad);
  const overridden = urlOverride !== undefined;
  const image = useArtistImage(overridden ? null : name, {
    cacheOnly: imageMode === 'cache_only',
    defer: imageMode === 'deferred',
    enabled: near,
  });
  const cover = useCoverArt(fallbackTrackPath, { defer: imageMode !== 'default', enabled: near });
  const picture = (overridden ? urlOverride : image.url) ?? null;
  const [failed, setFailed] = useState({ picture: false, fallback: false });
  useEffect(() => setFailed({ picture: false, fallback: false }), [picture, cover, fallbackTrackPath]);
  const showPicture = picture !== null && !failed.picture;
  const src = showPicture ? picture : cover !== null && !failed.fallback ? cover : null;
  // Hidden until it has loaded, so a picture that fails never shows the broken-image glyph.
  const [loadedSrc, setLoadedSrc] = useState<string | null>(null);
  return (
    <div ref={ref} className={AVATAR_CLASSES[size] ?? 'avatar'}>
      {src ? (
        <img
          className={loadedSrc === src ? 'avatar-img' : 'avatar-img is-loading'}
          src={src}
          alt=""
          referrerPolicy="no-referrer"
          onLoad={() => setLoadedSrc(src)}
          onError={() => setFailed((f) => (showPicture ? { ...f, picture: true } : { ...f, fallback: true }))}
        />
      ) : (
        initialOf([name], '?')
      )}
    </div>
  );
}

// ---------------------------------------------------------------- list

export interface ArtistsViewProps {
  artists: readonly ArtistSummary[];
  sortValue: string;
  onSortChange(value: string): void;
  search: string;
  onSearch(text: string): void;
  browseMode: string;
  onBrowseModeChange(mode: string): void;
  layoutMode: 'list' | 'grid';
  onLayoutModeChange(mode: 'list' | 'grid'): void;
  onSelect(name: string): void;
  isBackendOfflineMode: boolean;
}

export function ArtistsView(props: ArtistsViewProps) {
  const albumScope = props.browseMode === 'album';
  const search = props.search.trim();
  const imageMode: ImageMode = props.isBackendOfflineMode ? 'cache_only' : 'deferred';
  const select = (label: string, value: string, choices: { value: string; label: string }[], onChange: (v: string) => void) => (
    <div className="tracks-toolbar-control">
      <span className="view-select-label">{label}</span>
      <DropdownSelect
        className="view-select tracks-select"
        aria-label={label}
        value={value}
        onChange={(e) => onChange(e.currentTarget.value)}
      >
        {choices.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </DropdownSelect>
    </div>
  );
  return (
    <section className="view">
      <header className="view-header">
        <div>
          <p className="view-eyebrow">{albumScope ? 'Album artists' : 'All artists'}</p>
          <h1 className="view-title">Artists</h1>
        </div>
      </header>
      <div className="tracks-toolbar artists-toolbar">
        <div className="tracks-toolbar-main artists-toolbar-main">
          <SearchField
            value={props.search}
            placeholder={`Search ${albumScope ? 'album artists' : 'artists'}…`}
            label="Search artists"
            onSearch={props.onSearch}
          />
          <div className="tracks-toolbar-actions artists-toolbar-actions">
            {select('Show', props.browseMode, ARTIST_SCOPE_CHOICES, props.onBrowseModeChange)}
            {select('Sort', props.sortValue, ARTIST_SORT_CHOICES, props.onSortChange)}
          </div>
        </div>
      </div>
      <div className="section-head artist-browser-head">
        <h2 className="section-title">{props.artists.length} shown</h2>
        <div className="artist-browser-layout-toggle" role="group" aria-label="Artist layout">
          {(['list', 'grid'] as const).map((mode) => (
            <button
              key={mode}
              type="button"
              className={`row-icon-button artist-layout-button${props.layoutMode === mode ? ' is-active' : ''}`}
              aria-pressed={props.layoutMode === mode}
              aria-label={mode === 'list' ? 'List view' : 'Grid view'}
              title={mode === 'list' ? 'List view' : 'Grid view'}
              onClick={() => props.onLayoutModeChange(mode)}
            >
              <Icon name={mode === 'list' ? 'listView' : 'gridView'} size={18} />
            </button>
          ))}
        </div>
      </div>
      {props.artists.length === 0 ? (
        <div className="empty">
          <div className="empty-icon">☻</div>
          <h3>{search ? 'No matching artists' : albumScope ? 'No album artists' : 'No artists'}</h3>
          <p className="muted">
            {search
              ? `Try a different search than “${search}”.`
              : `No ${albumScope ? 'album artists' : 'artists'} are available from your imported library yet.`}
          </p>
        </div>
      ) : props.layoutMode === 'grid' ? (
        <div className="artist-row artist-browser-grid">
          {props.artists.map((artist) => (
            <button
              key={artist.artist}
              type="button"
              className="artist-tile artist-browser-tile"
              onClick={() => props.onSelect(artist.artist)}
            >
              <ArtistAvatar name={artist.artist} size="lg" fallbackTrackPath={artist.samplePath} imageMode={imageMode} lazyLoad />
              <span className="artist-tile-name">{artist.artist}</span>
              <span className="artist-tile-meta">{albumTrackCountText(artist.albumCount, artist.count)}</span>
            </button>
          ))}
        </div>
      ) : (
        <div className="list">
          {props.artists.map((artist) => (
            <button key={artist.artist} type="button" className="list-row" onClick={() => props.onSelect(artist.artist)}>
              <ArtistAvatar name={artist.artist} size="sm" fallbackTrackPath={artist.samplePath} imageMode={imageMode} lazyLoad />
              <span className="list-main">
                <span className="list-title">{artist.artist}</span>
                <span className="list-sub">{albumTrackCountText(artist.albumCount, artist.count)}</span>
              </span>
              <span className="chev">›</span>
            </button>
          ))}
        </div>
      )}
    </section>
  );
}

// ---------------------------------------------------------------- artist screen

const LONG_DESCRIPTION = 320;
const TOP_TRACKS = 10;

export function describeArtist(tracks: readonly Track[], albums: readonly AlbumSummary[], name: string, mode: string) {
  const artistTracks = tracks.filter((t) => artistOfTrackInMode(t, mode) === name);
  const keys = new Set(artistTracks.map(albumKeyOfTrack).filter((k): k is string => k !== null));
  const artistAlbums = albums
    .filter((a) => keys.has(a.key))
    .sort(
      (a, b) =>
        (a.year === null ? 1 : 0) - (b.year === null ? 1 : 0) ||
        (b.year ?? 0) - (a.year ?? 0) ||
        compareText(a.album, b.album) ||
        compareText(a.key, b.key),
    );
  const topTracks = [...artistTracks].sort(trackComparator('plays')).slice(0, TOP_TRACKS);
  const years = artistTracks
    .map((t) => t.year)
    .filter((y): y is number => y !== null)
    .sort((a, b) => a - b);
  const first = years[0];
  const last = years[years.length - 1];
  return {
    artistTracks,
    artistAlbums,
    topTracks,
    totalPlays: topTracks.reduce((sum, t) => sum + (t.play_count ?? 0), 0),
    yearRange: years.length === 0 ? null : first === last ? String(first) : `${first}–${last}`,
    samplePath: artistAlbums[0]?.samplePath ?? artistTracks[0]?.path ?? null,
  };
}

export interface ArtistDetailViewProps extends TrackRowCallbacks, Omit<AlbumCardActions, 'onSelect' | 'onPlayNextAlbum'> {
  artist: string;
  mode: 'all' | 'album';
  summary: ArtistSummary | null;
  tracks: readonly Track[];
  albums: readonly AlbumSummary[];
  currentPath: string | null;
  onBack(): void;
  onPlayTrack(track: Track): void;
  onPlayArtist(): void;
  onPlayArtistNext(): void;
  onAddArtistToQueue(): void;
  onViewTracks(): void;
  onOpenAlbum(albumKey: string): void;
  onPlayAlbumNext(albumKey: string): void;
  onPlayTopTracks(): void;
  onShuffleTopTracks(): void;
  onPlayTopTracksNext(): void;
  onAddTopTracksToQueue(): void;
  activeOfflineDownloadTrackPath?: string | null;
  activeOfflineDownloadTrackProgress?: number | null;
  isTessanBackendMode: boolean;
  isBackendOfflineMode: boolean;
  onSetBusy(label: string | null): void;
  onSetStatus(text: string): void;
}

export function ArtistDetailView(props: ArtistDetailViewProps) {
  const { artist: name, isBackendOfflineMode: offline } = props;
  const image = useArtistImage(name, { autoRefreshOnMiss: !offline, cacheOnly: offline });
  const about = useArtistInfo(name, { autoRefreshOnMiss: !offline });
  const info = useMemo(() => describeArtist(props.tracks, props.albums, name, props.mode), [props.tracks, props.albums, name, props.mode]);
  const sampleCover = useCoverArt(info.samplePath);
  const [bioExpanded, setBioExpanded] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [updating, setUpdating] = useState(false);
  const media = useRef<HTMLDivElement>(null);
  const closeMenu = useCallback(() => setMenuOpen(false), []);
  useDismiss(menuOpen, closeMenu, media);
  const description = about.info?.description ?? null;
  useEffect(() => {
    setBioExpanded(false);
    setMenuOpen(false);
  }, [name, description]);

  /** Uploading or restoring the server's picture, then reading it afresh. */
  const updatePicture = async (busy: string, change: () => Promise<unknown>, done: string) => {
    setUpdating(true);
    props.onSetBusy(busy);
    try {
      await change();
      image.reload();
      props.onSetStatus(`${done} · ${name}`);
    } catch (reason) {
      props.onSetStatus(errorMessage(reason));
    } finally {
      setUpdating(false);
      props.onSetBusy(null);
    }
  };
  const upload = async () => {
    const path = await chooseImageFile();
    if (path === null) return;
    await updatePicture('Uploading artist photo…', () => NativeBridge.uploadCustomArtistImage(name, path), 'Updated artist photo');
  };
  const restore = () =>
    updatePicture(
      'Restoring automatic artist photo…',
      () => NativeBridge.restoreAutomaticArtistImage(name),
      'Restored automatic artist photo',
    );

  const overlay = image.retrying || updating;
  const albumCount = props.summary?.albumCount ?? info.artistAlbums.length;
  const trackCount = props.summary?.count ?? info.artistTracks.length;
  const line = [
    plural(albumCount, 'album'),
    plural(trackCount, 'track'),
    info.totalPlays > 0 ? plural(info.totalPlays, 'play') : null,
    info.yearRange,
  ]
    .filter(Boolean)
    .join(' · ');
  const long = (description?.length ?? 0) > LONG_DESCRIPTION;
  const backdrop = image.url ?? sampleCover;
  const menuItem = (label: string, disabled: boolean, action: () => void) => (
    <button
      type="button"
      role="menuitem"
      className="artist-image-menu-option"
      disabled={disabled}
      onClick={() => {
        closeMenu();
        action();
      }}
    >
      {label}
    </button>
  );

  return (
    <section className="view artist-detail detail-art-page">
      <DetailBackdrop picture={backdrop} onBack={props.onBack} />
      <div className="artist-hero">
        <div
          ref={media}
          className="artist-hero-media"
          onContextMenu={(event) => {
            event.preventDefault();
            setMenuOpen(true);
          }}
        >
          <ArtistAvatar
            name={name}
            size="hero"
            urlOverride={image.url}
            fallbackTrackPath={info.samplePath}
            imageMode={offline ? 'cache_only' : 'default'}
          />
          {overlay && <RefreshOverlay label={updating ? 'Updating photo…' : 'Refreshing photo…'} />}
          {menuOpen && (
            <div className="artist-image-menu-panel" role="menu" aria-label={`Refresh options for ${name}`}>
              {props.isTessanBackendMode && !offline && (
                <>
                  {menuItem(updating ? 'Updating photo…' : 'Upload photo…', overlay, () => void upload())}
                  {menuItem('Use automatic photo again', overlay, () => void restore())}
                </>
              )}
              {menuItem(offline ? 'Offline mode' : image.retrying ? 'Refreshing photo…' : 'Refresh photo', offline || overlay, image.retry)}
              {menuItem(
                offline ? 'Offline mode' : about.retrying ? 'Refreshing bio…' : 'Refresh bio',
                offline || about.loading || about.retrying,
                about.retry,
              )}
            </div>
          )}
        </div>
        <div className="artist-hero-meta">
          <p className="album-hero-eyebrow">Artist</p>
          <h1 className="album-hero-title">{name}</h1>
          <p className="artist-hero-line">{line}</p>
          <ActionButtons
            className="album-hero-actions"
            actions={[
              { label: '⤮ Shuffle artist', onClick: props.onPlayArtist, primary: true },
              { label: '≫ Play next', onClick: props.onPlayArtistNext },
              { label: '+ Add to queue', onClick: props.onAddArtistToQueue },
              { label: 'View tracks', onClick: props.onViewTracks },
            ]}
          />
          <div className="artist-hero-about">
            <h2 className="section-title">About this artist</h2>
            {description ? (
              <>
                <p className={`album-about-text artist-about-text${long && !bioExpanded ? ' is-clamped' : ''}`}>{description}</p>
                {long && (
                  <button type="button" className="album-about-retry artist-about-toggle" onClick={() => setBioExpanded((v) => !v)}>
                    {bioExpanded ? 'Show less' : 'Read more'}
                  </button>
                )}
                <SourceLink url={about.info?.source_url ?? null} />
              </>
            ) : about.loading ? (
              <p className="muted">Looking up artist info…</p>
            ) : (
              <p className="album-about-empty">
                No background info found for this artist yet. (We currently pull these from Wikipedia via MusicBrainz when linked metadata
                is available.)
              </p>
            )}
          </div>
        </div>
      </div>

      <section className="artist-albums">
        <div className="section-head">
          <h2 className="section-title">Albums</h2>
          {info.artistAlbums.length > 0 && (
            <button type="button" className="ghost-button" onClick={props.onViewTracks}>
              View tracks
            </button>
          )}
        </div>
        {info.artistAlbums.length === 0 ? (
          <p className="muted">No albums in your library are currently grouped under this artist.</p>
        ) : (
          <div className="card-grid artist-album-grid">
            {info.artistAlbums.map((album) => (
              <AlbumCard
                key={album.key}
                album={album}
                eager
                subline={album.year !== null ? <div className="card-sub">{album.year}</div> : null}
                onSelect={props.onOpenAlbum}
                onPlayAlbum={props.onPlayAlbum}
                onPlayNextAlbum={props.onPlayAlbumNext}
                onAddAlbumToQueue={props.onAddAlbumToQueue}
              />
            ))}
          </div>
        )}
      </section>

      <section className="artist-top-tracks">
        <div className="section-head artist-section-head">
          <h2 className="section-title">Most played tracks</h2>
          {info.topTracks.length > 0 && (
            <ActionButtons
              className="section-actions artist-track-actions-bar"
              actions={[
                { label: '▶ Play', onClick: props.onPlayTopTracks, primary: true },
                { label: '≫ Play next', onClick: props.onPlayTopTracksNext },
                { label: '+ Add to queue', onClick: props.onAddTopTracksToQueue },
                { label: '⤮ Shuffle', onClick: props.onShuffleTopTracks },
              ]}
            />
          )}
        </div>
        {info.topTracks.length === 0 ? (
          <p className="muted">No tracks from this artist are in your library yet.</p>
        ) : (
          <div className="album-track-list artist-track-list">
            {info.topTracks.map((track, rank) => (
              <TopTrackRow key={track.id} track={track} rank={rank + 1} view={props} />
            ))}
          </div>
        )}
      </section>
    </section>
  );
}

function TopTrackRow({ track, rank, view }: { track: Track; rank: number; view: ArtistDetailViewProps }) {
  const playing = isPlayingRow(track, view);
  const albumKey = albumKeyOfTrack(track);
  return (
    <div className={`album-track-row artist-top-track-row${playing ? ' playing' : ''}`}>
      <CoverImage trackPath={track.path} fallback={initialOf([track.album, track.title], '♪')} size="md" />
      <button type="button" className="album-track-row-main artist-top-track-main" onClick={() => view.onPlayTrack(track)}>
        <RowNumber track={track} value={rank} activity={view} />
        <span className="artist-track-title-wrap">
          <span className="track-title">{track.title}</span>
          <span className="artist-track-play-meta">{playMetaText(track)}</span>
        </span>
      </button>
      <span className="artist-track-duration">{formatDuration(track.duration_seconds)}</span>
      {albumKey ? (
        <button type="button" className="artist-track-album-link" onClick={() => view.onOpenAlbum(albumKey)}>
          {track.album}
        </button>
      ) : (
        <span className="artist-track-album-link is-static">Standalone track</span>
      )}
      <span className="artist-track-format">{trackDetailText(track)}</span>
      <TrackRowActions {...view} track={track} />
    </div>
  );
}
