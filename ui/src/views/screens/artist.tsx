// The artist screen: an artist's albums and top tracks.
import { artistTopTracks, artistTracks, type AlbumSummary } from '../../library/libraryIndex';
import type { BootstrapPayload } from '../../types';
import { ArtistDetailView } from '../ArtistViews';
import type { ScreenContext } from './screenContext';

// Off the dashboard the album index is always there; this only stands in for its type.
const NO_ALBUMS: AlbumSummary[] = [];

export function artistScreen(ctx: ScreenContext, state: BootstrapPayload) {
  const { index, nav, playback, notifications, rowCallbacks, backendMode, offline, addTracksToPlaylist } = ctx;
  const name = nav.selectedArtist;
  if (name === null) return null;
  const mode = nav.selectedArtistMode;
  const tracks = state.library.tracks;
  const own = () => artistTracks(tracks, name, mode);
  const top = () => artistTopTracks(own());
  return (
    <ArtistDetailView
      {...rowCallbacks}
      artist={name}
      mode={mode}
      summary={index.selectedArtistSummary}
      tracks={tracks}
      albums={index.albumIndex ?? NO_ALBUMS}
      onBack={nav.backFromArtist}
      onPlayTrack={playback.playTrack}
      onPlayArtist={() => playback.playArtistMix(name, mode)}
      onPlayArtistNext={() => playback.enqueueTracks(own(), name, 'next')}
      onAddArtistToQueue={() => playback.enqueueTracks(own(), name, 'queue')}
      onViewTracks={() => nav.showArtistTracks(name, mode)}
      onOpenAlbum={nav.openAlbum}
      onPlayAlbum={playback.playAlbum}
      onPlayAlbumNext={playback.playAlbumNext}
      onAddAlbumToQueue={playback.addAlbumToQueue}
      onPlayTopTracks={() => playback.playArtistTopTracks(name, mode, false)}
      onShuffleTopTracks={() => playback.playArtistTopTracks(name, mode, true)}
      onPlayTopTracksNext={() => playback.enqueueTracks(top(), `${name} top tracks`, 'next')}
      onAddTopTracksToQueue={() => playback.enqueueTracks(top(), `${name} top tracks`, 'queue')}
      onAddTrackToPlaylist={(track) => addTracksToPlaylist([track], track.title, `${name} picks`)}
      isTessanBackendMode={backendMode}
      isBackendOfflineMode={offline}
      onSetBusy={notifications.setBusyLabel}
      onSetStatus={notifications.setStatus}
    />
  );
}
