// The sidebar: brand, the browse entries, saved and generated playlists, and the app entries.
import appIconUrl from '../assets/dusklane-app-icon.svg';
import type { GeneratedPlaylist } from '../library/libraryIndex';
import type { LibraryData, SavedPlaylist } from '../types';
import type { PlaylistSelection, View } from '../services/useNavigation';

interface NavButtonProps {
  glyph: string;
  label: string;
  count?: number;
  active: boolean;
  compact?: boolean;
  onClick(): void;
}

function NavButton({ glyph, label, count, active, compact = false, onClick }: NavButtonProps) {
  return (
    <button
      type="button"
      className={`nav-item${compact ? ' nav-item-compact' : ''}${active ? ' active' : ''}`}
      aria-current={active ? 'page' : undefined}
      onClick={onClick}
    >
      <span className="nav-icon" aria-hidden="true">
        {glyph}
      </span>
      <span className="nav-item-copy">{label}</span>
      {count !== undefined && <span className="nav-count">{count.toLocaleString()}</span>}
    </button>
  );
}

export interface SidebarProps {
  view: View;
  library: LibraryData;
  playlists: SavedPlaylist[];
  generatedPlaylists: readonly GeneratedPlaylist[];
  selectedPlaylist: PlaylistSelection | null;
  navigate(view: View): void;
  clearSelection(): void;
  selectPlaylist(kind: PlaylistSelection['kind'], id: string): void;
  onNewPlaylist(): void;
}

export function Sidebar(props: SidebarProps) {
  const { view, library, playlists, generatedPlaylists, selectedPlaylist, navigate, clearSelection, selectPlaylist } = props;
  const playlistActive = (kind: PlaylistSelection['kind'], id: string) =>
    view === 'tracks' && selectedPlaylist?.kind === kind && selectedPlaylist.id === id;
  const browse = [
    { glyph: '⌂', label: 'Dashboard', active: view === 'dashboard', onClick: () => navigate('dashboard') },
    {
      glyph: '♪',
      label: 'Tracks',
      count: library.track_count,
      active: view === 'tracks' && !selectedPlaylist,
      onClick: () => {
        navigate('tracks');
        clearSelection();
      },
    },
    { glyph: '◉', label: 'Albums', count: library.album_count, active: view === 'albums', onClick: () => navigate('albums') },
    { glyph: '☻', label: 'Artists', count: library.artist_count, active: view === 'artists', onClick: () => navigate('artists') },
    {
      glyph: '▤',
      label: 'Collection',
      active: view === 'collection',
      onClick: () => {
        clearSelection();
        navigate('collection');
      },
    },
  ];

  return (
    <aside className="sidebar">
      <div className="brand">
        <img className="brand-mark" src={appIconUrl} alt="" />
        <div className="brand-copy">
          <div className="brand-title">Dusklane Audio Library</div>
          <div className="brand-sub">Local-first player</div>
        </div>
      </div>
      <nav className="nav-section sidebar-browse-nav" aria-label="Browse">
        <div className="nav-label">Browse</div>
        {browse.map(({ label, ...entry }) => (
          <NavButton key={label} label={label} {...entry} />
        ))}
      </nav>
      <div className="sidebar-scroll">
        <section className="nav-section sidebar-playlists" aria-label="Playlists">
          <div className="nav-label">Playlists</div>
          <button type="button" className="nav-new-playlist" onClick={props.onNewPlaylist}>
            + New playlist
          </button>
          <div className="nav-sublabel">Saved</div>
          {playlists.length === 0 ? (
            <p className="nav-empty">No saved playlists yet</p>
          ) : (
            playlists.map((playlist) => (
              <NavButton
                key={playlist.id}
                compact
                glyph={playlist.rule ? '↻' : '≣'}
                label={playlist.name}
                count={playlist.track_paths.length}
                active={playlistActive('manual', playlist.id)}
                onClick={() => selectPlaylist('manual', playlist.id)}
              />
            ))
          )}
          <div className="nav-sublabel">Smart</div>
          {generatedPlaylists.map((playlist) => (
            <NavButton
              key={playlist.id}
              compact
              glyph="✦"
              label={playlist.name}
              count={playlist.trackCount}
              active={playlistActive('smart', playlist.id)}
              onClick={() => selectPlaylist('smart', playlist.id)}
            />
          ))}
        </section>
      </div>
      <nav className="nav-section sidebar-app-nav" aria-label="App">
        <div className="nav-label">App</div>
        <NavButton glyph="⚙" label="Settings" active={view === 'settings'} onClick={() => navigate('settings')} />
        <NavButton glyph="i" label="About" active={view === 'about'} onClick={() => navigate('about')} />
      </nav>
    </aside>
  );
}
