// The start screen: what is playing, library figures, recent and featured albums, playlists and picks.
import { useMemo, useState, type CSSProperties, type ReactNode } from 'react';
import backdropUrl from '../assets/bg.svg';
import { useCoverArt } from '../artwork/hooks';
import type { AlbumSummary, ArtistSummary, GeneratedPlaylist, LibraryFigures } from '../library/libraryIndex';
import { formatDuration } from '../library/format';
import { randomSample, seededRandom } from '../library/sampling';
import type { PlaylistSection } from '../playlists/smartPlaylists';
import type { Track } from '../types';
import { AlbumCard, type AlbumCardActions } from './AlbumsView';
import { ArtistAvatar } from './ArtistViews';
import { CoverImage, initialOf } from '../components/CoverImage';
import { greetingForHour } from './greeting';
import '../styles/views.css';

export interface DashboardViewProps {
  tracks: readonly Track[];
  automaticPlaybackTracks: readonly Track[];
  /** How many albums and artists there are, ahead of their lists. */
  figures: LibraryFigures;
  /** The album and artist lists: null until they are built, shortly after the first frame. */
  albums: readonly AlbumSummary[] | null;
  recentAlbums: readonly AlbumSummary[] | null;
  artists: readonly ArtistSummary[] | null;
  playlistSections: readonly PlaylistSection[];
  currentTrack: Track | null;
  isPlaying: boolean;
  featuredSeed: number;
  onShuffle(): void;
  onAddFolder(): void;
  onOpenSettings(): void;
  onShuffleFeatured(): void;
  onOpenAlbum(albumKey: string): void;
  onOpenArtist(name: string): void;
  onOpenPlaylist(playlist: GeneratedPlaylist): void;
  onPlayPlaylist(playlist: GeneratedPlaylist): void;
  onPlayAlbum(albumKey: string): void;
  onPlayNextAlbum(albumKey: string): void;
  onAddAlbumToQueue(albumKey: string): void;
  onPlayArtist(name: string): void;
  onPlayQueue(tracks: Track[]): void;
  onOpenView(view: 'tracks' | 'albums' | 'artists'): void;
  onPlay(track: Track): void;
  busy: boolean;
  isTessanBackendMode: boolean;
  isBackendOfflineMode: boolean;
}

const FEATURED_ALBUMS = 5;
const NONE: never[] = [];
const QUICK_PICKS = 10;
const TOP_ARTISTS = 6;

export function DashboardView(props: DashboardViewProps) {
  const { tracks, albums, artists, featuredSeed } = props;
  const cover = useCoverArt(props.currentTrack?.path);
  // A new seed draws new samples; otherwise they stay put across drawings. Each visit starts from a
  // random point, so the dashboard is drawn anew every time it opens.
  const [visit] = useState(() => Math.floor(Math.random() * 2 ** 32));
  const featured = useMemo(
    () => (albums ? randomSample(albums, FEATURED_ALBUMS, seededRandom(visit + featuredSeed)) : NONE),
    [albums, visit, featuredSeed],
  );
  const picks = useMemo(
    () => randomSample(props.automaticPlaybackTracks, QUICK_PICKS, seededRandom(visit - featuredSeed - 1)),
    [props.automaticPlaybackTracks, visit, featuredSeed],
  );
  const topArtists = useMemo(() => (artists ? [...artists].sort((a, b) => b.count - a.count).slice(0, TOP_ARTISTS) : NONE), [artists]);
  const section = (id: string) => props.playlistSections.find((s) => s.id === id);
  const greeting = greetingForHour();

  if (tracks.length === 0 && !props.isTessanBackendMode) {
    return (
      <section className="view dashboard">
        <div className="dashboard-hero">
          <p className="view-eyebrow">{greeting}</p>
          <h1 className="view-title">Welcome to Dusklane Audio Library</h1>
          <p className="dashboard-lead">
            Your library is empty. Import a folder of music to get started — FLAC, ALAC, WAV, AIFF, M4A, AAC, MP3, OGG, and Opus are all
            supported.
          </p>
        </div>
        <div className="empty">
          <div className="empty-icon">♪</div>
          <h3>No music yet</h3>
          <p>Add a folder to begin scanning. Your audio files are never modified.</p>
          <button type="button" className="primary" style={{ marginTop: 12 }} disabled={props.busy} onClick={props.onAddFolder}>
            + Add folder
          </button>
        </div>
      </section>
    );
  }

  const current = props.currentTrack;
  const cardActions: AlbumCardActions = {
    onSelect: props.onOpenAlbum,
    onPlayAlbum: props.onPlayAlbum,
    onPlayNextAlbum: props.onPlayNextAlbum,
    onAddAlbumToQueue: props.onAddAlbumToQueue,
  };
  const imageMode = props.isBackendOfflineMode ? 'cache_only' : 'deferred';

  return (
    <section className="view dashboard">
      <div className="dashboard-backdrop" aria-hidden="true">
        <div className="dashboard-backdrop-image" style={{ backgroundImage: `url(${cover ?? backdropUrl})` }} />
      </div>
      <div className="dashboard-hero">
        <div className="dashboard-hero-copy">
          <p className="view-eyebrow">{greeting}</p>
        </div>
        <div className="dashboard-now">
          <div className={`dashboard-record${props.isPlaying ? ' is-spinning' : ''}`} aria-hidden="true">
            <div className="dashboard-record-disc" />
            <div className="dashboard-record-label" style={cover ? { backgroundImage: `url(${cover})` } : undefined} />
            <div className="dashboard-record-hole" />
          </div>
          <div>
            <h1 className="view-title">{current ? `Now spinning · ${current.title}` : 'What are we listening to?'}</h1>
            <p className="dashboard-lead">
              {current
                ? `${current.artist ?? 'Unknown artist'} — ${current.album ?? 'Unknown album'}`
                : `${tracks.length} tracks across ${props.figures.albums} albums and ${props.figures.artists} artists.`}
            </p>
            <div className="dashboard-actions">
              <button
                type="button"
                className="primary"
                disabled={props.busy || props.automaticPlaybackTracks.length === 0}
                onClick={props.onShuffle}
              >
                ▶ Shuffle play
              </button>
              <button type="button" className="ghost-button" onClick={props.onOpenSettings}>
                ⚙ Settings
              </button>
            </div>
          </div>
        </div>
      </div>

      <div className="dashboard-stats">
        {(
          [
            ['Tracks', tracks.length, 'tracks'],
            ['Albums', props.figures.albums, 'albums'],
            ['Artists', props.figures.artists, 'artists'],
          ] as const
        ).map(([label, count, view]) => (
          <button key={label} type="button" className="stat-tile" onClick={() => props.onOpenView(view)}>
            <span className="stat-label">{label}</span>
            <span className="stat-value">{count}</span>
          </button>
        ))}
      </div>

      {props.recentAlbums && props.recentAlbums.length > 0 && (
        <DashboardSection title="Recently added" actions={<SeeAll onClick={() => props.onOpenView('albums')} />}>
          <AlbumGrid albums={props.recentAlbums} actions={cardActions} />
        </DashboardSection>
      )}
      <PlaylistSectionView section={section('library')} {...props} />
      {featured.length > 0 && (
        <DashboardSection
          title="Featured albums"
          actions={
            <>
              <button type="button" className="ghost-button" onClick={props.onShuffleFeatured}>
                ↻ Shuffle
              </button>
              <SeeAll onClick={() => props.onOpenView('albums')} />
            </>
          }
        >
          <AlbumGrid albums={featured} actions={cardActions} />
        </DashboardSection>
      )}
      <PlaylistSectionView section={section('signatures')} {...props} />
      {topArtists.length > 0 && (
        <DashboardSection title="Top artists" actions={<SeeAll onClick={() => props.onOpenView('artists')} />}>
          <div className="artist-row dashboard-artist-row">
            {topArtists.map((artist) => (
              <div key={artist.artist} className="artist-tile-wrap">
                <button type="button" className="artist-tile" onClick={() => props.onOpenArtist(artist.artist)}>
                  <ArtistAvatar name={artist.artist} size="lg" fallbackTrackPath={artist.samplePath} imageMode={imageMode} lazyLoad />
                  <span className="artist-tile-name">{artist.artist}</span>
                  <span className="artist-tile-meta">{artist.count} tracks</span>
                </button>
                <button
                  type="button"
                  className="artist-tile-play"
                  title={`Shuffle play · ${artist.artist}`}
                  onClick={() => props.onPlayArtist(artist.artist)}
                >
                  ▶
                </button>
              </div>
            ))}
          </div>
        </DashboardSection>
      )}
      <PlaylistSectionView section={section('vibes')} {...props} />
      <DashboardSection
        title="Quick picks"
        actions={
          <>
            <button type="button" className="ghost-button" disabled={picks.length === 0} onClick={() => props.onPlayQueue(picks)}>
              ▶ Play all
            </button>
            <button type="button" className="ghost-button" onClick={props.onShuffle}>
              ↻ Shuffle one
            </button>
          </>
        }
      >
        <div className="quick-list">
          {picks.map((track) => (
            <button key={track.id} type="button" className="quick-item" onClick={() => props.onPlay(track)}>
              <CoverImage trackPath={track.path} fallback={initialOf([track.title], '♪')} size="md" imageMode="deferred" lazyLoad />
              <span className="quick-meta">
                <span className="quick-title">{track.title}</span>
                <span className="quick-sub">{`${track.artist ?? 'Unknown artist'} — ${track.album ?? 'Unknown album'}`}</span>
              </span>
              <span className="quick-duration">{formatDuration(track.duration_seconds)}</span>
            </button>
          ))}
        </div>
      </DashboardSection>
    </section>
  );
}

function DashboardSection({ title, actions, children }: { title: string; actions?: ReactNode; children: ReactNode }) {
  return (
    <section className="dashboard-section">
      <div className="section-head">
        <h2 className="section-title">{title}</h2>
        {actions && <div className="section-actions">{actions}</div>}
      </div>
      {children}
    </section>
  );
}

const SeeAll = ({ onClick }: { onClick(): void }) => (
  <button type="button" className="ghost-button" onClick={onClick}>
    See all →
  </button>
);

function AlbumGrid({ albums, actions }: { albums: readonly AlbumSummary[]; actions: AlbumCardActions }) {
  return (
    <div className="card-grid">
      {albums.map((album) => (
        <AlbumCard key={album.key} album={album} {...actions} />
      ))}
    </div>
  );
}

function PlaylistSectionView({
  section,
  onOpenPlaylist,
  onPlayPlaylist,
}: { section: PlaylistSection | undefined } & Pick<DashboardViewProps, 'onOpenPlaylist' | 'onPlayPlaylist'>) {
  if (!section) return null;
  const columns = Math.min(4, Math.max(1, section.playlists.length));
  return (
    <DashboardSection title={section.title}>
      <div className="playlist-grid" style={{ '--playlist-grid-columns': columns } as CSSProperties}>
        {section.playlists.map((playlist) => (
          <div key={playlist.id} className="playlist-card" style={{ background: playlist.accent }}>
            <button type="button" className="playlist-open" title={`Open ${playlist.name}`} onClick={() => onOpenPlaylist(playlist)}>
              <span className="playlist-name">{playlist.name}</span>
              <span className="playlist-desc">{playlist.description}</span>
              <span className="playlist-meta">{playlist.trackCount} tracks</span>
            </button>
            <button type="button" className="playlist-play" title="Shuffle play" onClick={() => onPlayPlaylist(playlist)}>
              ▶
            </button>
          </div>
        ))}
      </div>
    </DashboardSection>
  );
}
