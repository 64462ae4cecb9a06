// The album screen: one album's tracks with its play, queue, offline, tag and analysis actions.
import { albumKeyOfTrack } from '../../library/albums';
import type { BootstrapPayload } from '../../types';
import { AlbumDetailView } from '../AlbumDetailView';
import type { ScreenContext } from './screenContext';

export function albumScreen(ctx: ScreenContext, state: BootstrapPayload) {
  const {
    index,
    nav,
    playback,
    actions,
    editors,
    jobs,
    rowCallbacks,
    backendMode,
    offline,
    isOfflineAvailable,
    openArtist,
    addTracksToPlaylist,
  } = ctx;
  const album = index.selectedAlbum;
  if (!album) return null;
  const tracks = state.library.tracks.filter((t) => albumKeyOfTrack(t) === album.key);
  const downloaded = tracks.filter((t) => isOfflineAvailable(t.path)).length;
  const albumArtist = album.artist ?? '';
  return (
    <AlbumDetailView
      {...rowCallbacks}
      album={album.album}
      albumKey={album.key}
      albumArtist={album.artist}
      tracks={state.library.tracks}
      isMetadataRefreshing={ctx.marks.metadataRefreshAlbumKey === album.key}
      isPlaying={playback.isPlaying}
      isCurrentAlbumCurrent={playback.isAlbumCurrent(album.key)}
      onBack={nav.backFromAlbum}
      onPlayTrack={playback.playTrack}
      onPlayAlbumNext={() => playback.playAlbumNext(album.key)}
      onAddAlbumToQueue={() => playback.addAlbumToQueue(album.key)}
      onAddAlbumToPlaylist={() => addTracksToPlaylist(tracks, album.album, album.album)}
      onAddTrackToPlaylist={(track) => addTracksToPlaylist([track], track.title, `${album.album} picks`)}
      showOfflineActions={backendMode && !offline}
      isBackendOfflineMode={offline}
      areAllTracksOffline={tracks.length > 0 && downloaded === tracks.length}
      hasAnyOfflineTracks={downloaded > 0}
      isOfflineAvailable={isOfflineAvailable}
      pendingOfflinePaths={ctx.marks.pendingOfflinePaths}
      onToggleOfflineTrack={actions.toggleTrackOffline}
      onDownloadAlbumOffline={() => actions.changeAlbumOffline(tracks, true, album.album)}
      onRemoveAlbumOffline={() => actions.changeAlbumOffline(tracks, false, album.album)}
      isBpmAnalysisRunning={jobs.bpmRunning}
      onAnalyzeBpm={(albumTracks) => actions.runBpmAnalysis(albumTracks, album.album)}
      onEditGenre={(currentGenre, suggestedGenres, trackPaths) =>
        editors.openGenreEditor({ album: album.album, albumArtist, trackPaths, currentGenre, suggestedGenres })
      }
      onEditSourceTags={(currentTags, suggestedTags, trackPaths) =>
        editors.openSourceTagEditor({ album: album.album, albumArtist, trackPaths, currentTags, suggestedTags })
      }
      onRefreshMetadata={() => actions.refreshAlbumMetadata(album.album, albumArtist, album.key)}
      onPlayAlbum={() => (playback.isAlbumCurrent(album.key) ? playback.togglePlayPause() : playback.playAlbum(album.key))}
      onShuffleAlbum={() => playback.shuffleAlbum(album.key)}
      onOpenArtist={openArtist}
    />
  );
}
