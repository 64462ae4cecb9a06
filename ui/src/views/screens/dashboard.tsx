// The dashboard: figures, recent albums, artists and the automatic playlists.
import type { BootstrapPayload } from '../../types';
import { DashboardView } from '../DashboardView';
import type { ScreenContext } from './screenContext';

export function dashboardScreen(ctx: ScreenContext, state: BootstrapPayload) {
  const { index, nav, smart, playback, actions, busy, backendMode, offline, openArtist } = ctx;
  return (
    <DashboardView
      tracks={state.library.tracks}
      automaticPlaybackTracks={smart.automaticPlaybackTracks}
      figures={index.figures}
      albums={index.albumIndex}
      recentAlbums={index.recentAlbums}
      artists={index.artistIndex?.all ?? null}
      playlistSections={smart.playlistSections}
      currentTrack={playback.shownTrack}
      isPlaying={playback.isPlaying}
      featuredSeed={nav.featuredSeed}
      onShuffle={() => void playback.shufflePlayAll()}
      onAddFolder={actions.addFolder}
      onOpenSettings={() => nav.navigate('settings')}
      onShuffleFeatured={nav.shuffleFeatured}
      onOpenAlbum={nav.openAlbum}
      onOpenArtist={openArtist}
      onOpenPlaylist={(playlist) => nav.selectPlaylist('smart', playlist.id)}
      onPlayPlaylist={(playlist) => playlist.tracks.length > 0 && playback.playSmartPlaylist(playlist)}
      onPlayAlbum={playback.playAlbum}
      onPlayNextAlbum={playback.playAlbumNext}
      onAddAlbumToQueue={playback.addAlbumToQueue}
      onPlayArtist={(name) => playback.playArtistMix(name, 'all')}
      onPlayQueue={playback.playQuickPicks}
      onOpenView={nav.navigate}
      onPlay={playback.playTrack}
      busy={busy}
      isTessanBackendMode={backendMode}
      isBackendOfflineMode={offline}
    />
  );
}
