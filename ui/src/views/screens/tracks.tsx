// The tracks screen: the library's tracks, or those of the open playlist, album or artist filter.
import { isManualPlaylist } from '../../library/playlistRules';
import type { BootstrapPayload, Track } from '../../types';
import { TracksView } from '../TracksView';
import {
  distinctTracks,
  playlistPrimaryLabel,
  tracksEmptyState,
  tracksViewSubtitle,
  tracksViewTitle,
  type TracksViewScope,
} from '../tracksViewModel';
import { trackFilterProps } from '../trackFilters';
import type { ScreenContext } from './screenContext';

const NO_TRACKS: Track[] = [];

export function tracksScreen(ctx: ScreenContext, state: BootstrapPayload) {
  const {
    index,
    nav,
    controls,
    playback,
    actions,
    editors,
    rowCallbacks,
    backendMode,
    offline,
    isOfflineAvailable,
    openArtist,
    addTracksToPlaylist,
  } = ctx;
  const playlist = index.currentPlaylist;
  const scope: TracksViewScope = {
    playlist,
    selectedAlbum: index.selectedAlbum,
    selectedAlbumKey: nav.selectedAlbumKey,
    artistTrackFilter: nav.artistTrackFilter,
    artistTrackFilterMode: nav.artistTrackFilterMode,
    libraryTrackCount: state.library.tracks.length,
  };
  const saved = playlist?.kind === 'manual' ? (playlist.saved ?? null) : null;
  const editable = saved !== null && isManualPlaylist(saved);
  const playlistTracks = playlist ? distinctTracks(index.listedTracks) : NO_TRACKS;
  const loaded = playlist !== null && playback.isPlaylistCurrent(playlistTracks);
  const filtered = nav.selectedAlbumKey !== null || nav.artistTrackFilter !== null || playlist !== null || index.hasTrackFilters;
  const playlistActions = playlist && {
    playlistPrimaryActionLabel: playlistPrimaryLabel(loaded, playback.isPlaying),
    onPlayPlaylistPrimaryAction: () => (loaded ? playback.togglePlayPause() : playback.playPlaylist(playlist, playlistTracks)),
    onShufflePlaylist: () => playback.shufflePlaylist(playlist, playlistTracks),
    onPlayPlaylistNext: () => playback.enqueueTracks(playlistTracks, playlist.name, 'next'),
    onAddPlaylistToQueue: () => playback.enqueueTracks(playlistTracks, playlist.name, 'queue'),
  };
  const manualActions = saved && {
    onRenamePlaylist: () => actions.renamePlaylist(saved),
    onDeletePlaylist: () => actions.deletePlaylist(saved),
    ...(editable && {
      onMovePlaylistTrack: (from: number, to: number) => actions.movePlaylistTrack(saved.id, from, to),
      onRemovePlaylistTrack: (at: number) => actions.removePlaylistTrack(saved.id, at),
    }),
  };
  return (
    <TracksView
      {...rowCallbacks}
      {...tracksEmptyState({
        ...scope,
        search: controls.trackSearch,
        smartFocusActive: index.smartFocusActive,
        hasTrackFilters: index.hasTrackFilters,
      })}
      {...playlistActions}
      {...manualActions}
      title={tracksViewTitle(scope)}
      subtitle={tracksViewSubtitle(scope)}
      tracks={index.page.tracks}
      totalTracks={index.page.totalTracks}
      currentPage={nav.tracksPage}
      pageCount={index.page.pageCount}
      pageStartIndex={index.page.pageStartIndex}
      onPageChange={nav.setTracksPage}
      pageSize={ctx.tracksPageSize}
      onPageSizeChange={ctx.changePageSize}
      playlistSourceTrackIndices={saved ? index.page.sourceIndices : undefined}
      playlistSourceTotalCount={saved ? index.playlistSourceTotalCount : undefined}
      search={controls.trackSearch}
      onSearch={controls.setTrackSearch}
      sortValue={playlist ? undefined : controls.trackSort}
      onSortChange={playlist ? undefined : controls.setTrackSort}
      {...trackFilterProps(ctx.trackFilters, index.filterOptions)}
      hasTrackFilters={index.hasTrackFilters}
      onClearTrackFilters={controls.clearTrackFilters}
      isPlaying={playback.isPlaying}
      onPlay={playback.playTrack}
      playlistMode={saved}
      playlistTracksEditable={editable}
      hideTrackToolbar={playlist?.kind === 'smart'}
      smartPlaylistGenreOptions={index.genreFocusOptions}
      selectedSmartPlaylistGenres={controls.smartGenreFocus}
      onToggleSmartPlaylistGenre={controls.toggleGenreFocus}
      onClearSmartPlaylistGenres={controls.clearGenreFocus}
      onSaveAsPlaylist={() =>
        editors.openComposer({
          libraryTracks: state.library.tracks,
          trackSort: controls.trackSort,
          view: nav.view,
          listedTracks: index.listedTracks,
          currentPlaylist: playlist,
          artistTrackFilter: nav.artistTrackFilter,
          artistTrackFilterMode: nav.artistTrackFilterMode,
          artistFilter: controls.artistFilter,
          genreFilter: controls.genreFilter,
          search: controls.trackSearch,
          hasTrackFilters: index.hasTrackFilters,
          trackFilterSummary: index.trackFilterSummary,
          viewRule: index.viewRule,
        })
      }
      saveActionLabel="+ Save view as playlist"
      onAddTrackToPlaylist={(track) => addTracksToPlaylist([track], track.title, `${track.title} picks`)}
      showOfflineControls={backendMode && !offline}
      isOfflineAvailable={isOfflineAvailable}
      pendingOfflinePaths={ctx.marks.pendingOfflinePaths}
      onToggleOffline={actions.toggleTrackOffline}
      onClearFilter={
        filtered
          ? () => {
              nav.clearSelection();
              controls.clearTrackFilters();
            }
          : undefined
      }
      onOpenAlbum={nav.openAlbum}
      onOpenArtist={openArtist}
    />
  );
}
