// The tracks screen: the library's tracks, or those of the open playlist, album or artist filter.
import { isManualPlaylist } from '../../library/playlistRules';
import type { BootstrapPayload, Track } from '../../types';
import { TracksView, type TracksCommands, type TracksPlaylist } from '../TracksView';
import { distinctTracks, playlistPrimaryLabel, tracksEmptyState, tracksViewSubtitle, tracksViewTitle, type TracksViewScope } from '../tracksViewModel';
import type { ScreenContext } from './screenContext';

const NO_TRACKS: Track[] = [];

export function tracksScreen(ctx: ScreenContext, state: BootstrapPayload) {
  const { index, nav, controls, playback, actions, editors, rowCallbacks, serverMode, offline } = ctx;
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
  const shownPlaylist: TracksPlaylist | null = playlist && {
    saved,
    tracksEditable: editable,
    primaryActionLabel: playlistPrimaryLabel(loaded, playback.isPlaying),
    genreFocusOptions: index.genreFocusOptions,
    selectedGenres: controls.smartGenreFocus,
  };

  const commands: TracksCommands = {
    onPlay: playback.playTrack,
    onOpenAlbum: nav.openAlbum,
    onOpenArtist: ctx.openArtist,
    onPageChange: nav.setTracksPage,
    onPageSizeChange: ctx.changePageSize,
    onSearch: controls.setTrackSearch,
    onSortChange: playlist ? undefined : controls.setTrackSort,
    onFiltersChange: ctx.trackFilters.changeFilters,
    onClearTrackFilters: controls.clearTrackFilters,
    onClearFilter: filtered
      ? () => {
          nav.clearSelection();
          controls.clearTrackFilters();
        }
      : undefined,
    onSaveAsPlaylist: () =>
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
      }),
    onToggleSmartPlaylistGenre: controls.toggleGenreFocus,
    onClearSmartPlaylistGenres: controls.clearGenreFocus,
    onToggleFavorite: rowCallbacks.onToggleFavorite,
    onSetRating: rowCallbacks.onSetRating,
    onAdjustBpm: rowCallbacks.onAdjustBpm,
    onOpenBpmEditor: rowCallbacks.onOpenBpmEditor,
    onPlayNext: rowCallbacks.onPlayNext,
    onAddToQueue: rowCallbacks.onAddToQueue,
    onAddTrackToPlaylist: (track) => ctx.addTracksToPlaylist([track], track.title, `${track.title} picks`),
    onToggleOffline: actions.toggleTrackOffline,
    ...(playlist && {
      onPlayPlaylistPrimaryAction: () => (loaded ? playback.togglePlayPause() : playback.playPlaylist(playlist, playlistTracks)),
      onShufflePlaylist: () => playback.shufflePlaylist(playlist, playlistTracks),
      onPlayPlaylistNext: () => playback.enqueueTracks(playlistTracks, playlist.name, 'next'),
      onAddPlaylistToQueue: () => playback.enqueueTracks(playlistTracks, playlist.name, 'queue'),
    }),
    ...(saved && {
      onRenamePlaylist: () => actions.renamePlaylist(saved),
      onDeletePlaylist: () => actions.deletePlaylist(saved),
      ...(editable && {
        onMovePlaylistTrack: (from: number, to: number) => actions.movePlaylistTrack(saved.id, from, to),
        onRemovePlaylistTrack: (at: number) => actions.removePlaylistTrack(saved.id, at),
      }),
    }),
  };

  const { page } = index;
  return (
    <TracksView
      heading={{
        title: tracksViewTitle(scope),
        subtitle: tracksViewSubtitle(scope),
        ...tracksEmptyState({ ...scope, search: controls.trackSearch, smartFocusActive: index.smartFocusActive, hasTrackFilters: index.hasTrackFilters }),
      }}
      page={{
        tracks: page.tracks,
        totalTracks: page.totalTracks,
        currentPage: nav.tracksPage,
        pageCount: page.pageCount,
        pageStartIndex: page.pageStartIndex,
        pageSize: ctx.tracksPageSize,
        playlistSourceTrackIndices: saved ? page.sourceIndices : undefined,
        playlistSourceTotalCount: saved ? index.playlistSourceTotalCount : undefined,
      }}
      toolbar={
        playlist?.kind === 'smart'
          ? null
          : {
              search: controls.trackSearch,
              sortValue: playlist ? undefined : controls.trackSort,
              filters: ctx.trackFilters.filters,
              filterOptions: index.filterOptions,
              hasTrackFilters: index.hasTrackFilters,
              saveActionLabel: '+ Save view as playlist',
            }
      }
      playlist={shownPlaylist}
      rows={{
        ...rowCallbacks,
        offline: serverMode && !offline ? { isOfflineAvailable: ctx.isOfflineAvailable, pendingOfflinePaths: ctx.marks.pendingOfflinePaths } : null,
      }}
      commands={commands}
    />
  );
}
