// Feeds the library screens and the editor dialogs from the application's values: the root component
// calls this hook once and draws the screen of the current view.
import type { Dispatch, ReactNode, SetStateAction } from 'react';
import type { BackendConnectionView } from '../connection/useBackendConnection';
import type { JobEvents } from '../services/useJobEvents';
import type { Navigation } from '../services/useNavigation';
import type { Notifications } from '../services/useNotifications';
import { offlineDownloadCurrentLabel } from '../actions/useOfflineActions';
import { useLibraryActions } from '../actions/useLibraryActions';
import { EditorDialogs, useEditors } from '../editors/useEditors';
import { artistTopTracks, artistTracks, type AlbumSummary } from '../library/libraryIndex';
import { albumKeyOfTrack } from '../library/albums';
import { isManualPlaylist } from '../library/playlistRules';
import type { LibraryControls, LibraryIndex } from '../library/useLibraryIndex';
import type { Playback } from '../playback/usePlayback';
import type { useSmartPlaylists } from '../playlists/useSmartPlaylists';
import type { BootstrapPayload, RuntimeInfo, Track } from '../types';
import { AboutView } from './AboutView';
import { AlbumDetailView } from './AlbumDetailView';
import { AlbumsView } from './AlbumsView';
import { ArtistDetailView, ArtistsView } from './ArtistViews';
import { DashboardView } from './DashboardView';
import { SettingsView } from './settings/SettingsView';
import { TracksView } from './TracksView';
import { distinctTracks, playlistPrimaryLabel, tracksEmptyState, tracksViewSubtitle, tracksViewTitle, type TracksViewScope } from './tracksViewModel';

const NO_TRACKS: Track[] = [];
// Off the dashboard the album index is always there; this only stands in for its type.
const NO_ALBUMS: AlbumSummary[] = [];

export interface LibraryScreenInputs {
  appState: BootstrapPayload | null;
  setAppState: Dispatch<SetStateAction<BootstrapPayload | null>>;
  notifications: Notifications;
  nav: Navigation;
  controls: LibraryControls;
  index: LibraryIndex;
  smart: ReturnType<typeof useSmartPlaylists>;
  backend: BackendConnectionView;
  jobs: JobEvents;
  playback: Playback;
  tracksPageSize: number;
  changePageSize(size: number): void;
  missingLibraryRoots: readonly string[];
  runtimeInfo: RuntimeInfo | null;
  currentAccentColor: string;
}

export function useLibraryScreens(inputs: LibraryScreenInputs) {
  const { appState, setAppState, notifications, nav, controls, index, smart, backend, jobs, playback } = inputs;
  const settings = appState?.settings ?? null;
  const metadataEditMode = settings?.metadata_edit_mode ?? 'tessan_only';
  const serverMode = settings?.library_source === 'tessan_backend';
  const offline = backend.offlineMode;

  const actions = useLibraryActions({
    appState,
    setAppState,
    setStatus: notifications.setStatus,
    setBusyLabel: notifications.setBusyLabel,
    metadataEditMode,
    isServerMode: serverMode,
    pathIndex: index.pathIndex,
    selectedPlaylist: nav.selectedPlaylist,
    clearSelection: nav.clearSelection,
    setSelectedAlbumKey: nav.setSelectedAlbumKey,
    offlineDownloads: backend.offlineDownloads,
    setOfflineDownloads: backend.connection.setOfflineDownloads,
    jobs,
    reportServerFailure: backend.connection.backOff,
  });
  const editors = useEditors({
    appState,
    setAppState,
    setStatus: notifications.setStatus,
    setBusyLabel: notifications.setBusyLabel,
    metadataEditMode,
    selectPlaylist: nav.selectPlaylist,
    selectedAlbumKey: nav.selectedAlbumKey,
    setSelectedAlbumKey: nav.setSelectedAlbumKey,
    setPendingBpmPaths: actions.setPendingBpmPaths,
  });

  const progress = backend.offlineDownloadProgress;
  const downloading = progress?.status === 'running' && progress.operation === 'download' ? progress : null;
  const activeDownload = {
    activeOfflineDownloadTrackPath: downloading?.current_track_path ?? null,
    activeOfflineDownloadTrackProgress:
      downloading?.current_track_total_bytes && downloading.current_track_downloaded_bytes !== null
        ? downloading.current_track_downloaded_bytes / downloading.current_track_total_bytes
        : null,
  };
  const isOfflineAvailable = (path: string) => backend.offlineAvailablePaths.has(path);
  const rowCallbacks = {
    metadataEditMode,
    currentPath: playback.currentPath,
    queuePaths: playback.queuePaths,
    onToggleFavorite: actions.toggleFavorite,
    pendingFavoritePaths: actions.pendingFavoritePaths,
    onSetRating: actions.setTrackRating,
    pendingRatingPaths: actions.pendingRatingPaths,
    onAdjustBpm: actions.adjustTrackBpm,
    onOpenBpmEditor: editors.openBpmEditor,
    pendingBpmPaths: actions.pendingBpmPaths,
    onPlayNext: playback.playTrackNext,
    onAddToQueue: playback.addTrackToQueue,
    ...activeDownload,
  };
  const busy = notifications.busyLabel !== null;
  const openArtist = (name: string) => nav.openArtist(name);
  const addTracksToPlaylist = (tracks: readonly Track[], label: string, suggestedName: string) =>
    editors.openAddToPlaylist(tracks, label, suggestedName);

  function tracksScreen(state: BootstrapPayload) {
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
        {...tracksEmptyState({ ...scope, search: controls.trackSearch, smartFocusActive: index.smartFocusActive, hasTrackFilters: index.hasTrackFilters })}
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
        pageSize={inputs.tracksPageSize}
        onPageSizeChange={inputs.changePageSize}
        playlistSourceTrackIndices={saved ? index.page.sourceIndices : undefined}
        playlistSourceTotalCount={saved ? index.playlistSourceTotalCount : undefined}
        search={controls.trackSearch}
        onSearch={controls.setTrackSearch}
        sortValue={playlist ? undefined : controls.trackSort}
        onSortChange={playlist ? undefined : controls.setTrackSort}
        artistFilterValue={controls.artistFilter}
        onArtistFilterChange={controls.setArtistFilter}
        artistFilterOptions={index.filterOptions.artists}
        genreFilterValue={controls.genreFilter}
        onGenreFilterChange={controls.setGenreFilter}
        genreFilterOptions={index.filterOptions.genres}
        vibeFilterValue={controls.vibeFilter}
        onVibeFilterChange={controls.setVibeFilter}
        vibeFilterOptions={index.filterOptions.vibes}
        yearFilterFromValue={controls.yearFromFilter}
        onYearFilterFromChange={controls.setYearFromFilter}
        yearFilterToValue={controls.yearToFilter}
        onYearFilterToChange={controls.setYearToFilter}
        yearFilterOptions={index.filterOptions.years}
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
        showOfflineControls={serverMode && !offline}
        isOfflineAvailable={isOfflineAvailable}
        pendingOfflinePaths={actions.pendingOfflinePaths}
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

  function albumScreen(state: BootstrapPayload) {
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
        isMetadataRefreshing={actions.metadataRefreshAlbumKey === album.key}
        isPlaying={playback.isPlaying}
        isCurrentAlbumCurrent={playback.isAlbumCurrent(album.key)}
        onBack={nav.backFromAlbum}
        onPlayTrack={playback.playTrack}
        onPlayAlbumNext={() => playback.playAlbumNext(album.key)}
        onAddAlbumToQueue={() => playback.addAlbumToQueue(album.key)}
        onAddAlbumToPlaylist={() => addTracksToPlaylist(tracks, album.album, album.album)}
        onAddTrackToPlaylist={(track) => addTracksToPlaylist([track], track.title, `${album.album} picks`)}
        showOfflineActions={serverMode && !offline}
        isBackendOfflineMode={offline}
        areAllTracksOffline={tracks.length > 0 && downloaded === tracks.length}
        hasAnyOfflineTracks={downloaded > 0}
        isOfflineAvailable={isOfflineAvailable}
        pendingOfflinePaths={actions.pendingOfflinePaths}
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

  function artistScreen(state: BootstrapPayload) {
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
        isTessanBackendMode={serverMode}
        isBackendOfflineMode={offline}
        onSetBusy={notifications.setBusyLabel}
        onSetStatus={notifications.setStatus}
      />
    );
  }

  const views: Record<string, (state: BootstrapPayload) => ReactNode> = {
    dashboard: (state) => (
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
        isTessanBackendMode={serverMode}
        isBackendOfflineMode={offline}
      />
    ),
    tracks: tracksScreen,
    albums: () => (
      <AlbumsView
        albums={index.visibleAlbums}
        sortValue={controls.albumSort}
        onSortChange={controls.setAlbumSort}
        sourceFilterValue={controls.albumSourceFilter}
        sourceFilterOptions={index.albumSourceFilterOptions}
        onSourceFilterChange={controls.setAlbumSourceFilter}
        onSelect={nav.openAlbum}
        onPlayAlbum={playback.playAlbum}
        onPlayNextAlbum={playback.playAlbumNext}
        onAddAlbumToQueue={playback.addAlbumToQueue}
      />
    ),
    album: albumScreen,
    artists: () => (
      <ArtistsView
        artists={index.visibleArtists}
        sortValue={controls.artistSort}
        onSortChange={controls.setArtistSort}
        search={controls.artistSearch}
        onSearch={controls.setArtistSearch}
        browseMode={controls.artistBrowseMode}
        onBrowseModeChange={controls.setArtistBrowseMode}
        layoutMode={controls.artistLayout === 'grid' ? 'grid' : 'list'}
        onLayoutModeChange={controls.setArtistLayout}
        onSelect={(name) => nav.openArtist(name, controls.artistBrowseMode === 'album' ? 'album' : 'all')}
        isBackendOfflineMode={offline}
      />
    ),
    artist: artistScreen,
    settings: (state) => (
      <SettingsView
        settings={state.settings}
        currentAccentColor={inputs.currentAccentColor}
        busy={busy}
        maintenanceBusy={jobs.maintenanceRunning}
        maintenanceLog={jobs.maintenanceLog}
        loudnessAnalysisBusy={jobs.loudnessRunning}
        loudnessAnalysisLog={jobs.loudnessLog}
        loudnessAnalysisProgress={jobs.loudnessProgress}
        loudnessAnalysisFailures={jobs.loudnessFailures}
        missingLibraryRoots={inputs.missingLibraryRoots}
        backendStatus={backend.backendStatus}
        backendMigrationReport={backend.backendMigrationReport}
        backendStatusBusy={backend.backendStatusBusy}
        backendMigrationBusy={backend.backendMigrationBusy}
        backendFeedback={backend.backendFeedback}
        offlineDownloads={backend.offlineDownloads}
        offlineDownloadProgress={progress}
        offlineDownloadCurrentLabel={offlineDownloadCurrentLabel(progress?.current_track_path, index.pathIndex)}
        offlineTrackDetails={actions.offlineTrackDetails}
        runtimeInfo={inputs.runtimeInfo}
        onChange={(next) => void backend.connection.changeSettings(next)}
        onAddFolder={actions.addFolder}
        onRemoveRoot={actions.removeLibraryRoot}
        onMaintenance={actions.runMaintenance}
        onLoudnessAnalysis={actions.runLoudnessAnalysis}
        onCopyLoudnessFailures={actions.copyLoudnessFailures}
        onCheckBackend={() => void backend.connection.checkBackend()}
        onMigrateBackend={() => void backend.connection.migrateLocalState()}
        onRemoveOfflineTrack={actions.removeOfflineTrack}
        onClearOfflineDownloads={actions.clearOfflineDownloads}
      />
    ),
    about: () => <AboutView runtimeInfo={inputs.runtimeInfo} onOpenLink={actions.openLink} />,
  };

  const dialogs = (state: BootstrapPayload) => (
    <EditorDialogs
      editors={editors}
      busyLabel={notifications.busyLabel}
      metadataEditMode={metadataEditMode}
      playlists={state.playlists}
      availableGenres={index.availableGenres}
      availableSourceTags={index.availableSourceTags}
      currentPath={playback.currentPath}
    />
  );

  return {
    actions,
    editors,
    /** The screen of a library view, or undefined for a view drawn elsewhere. */
    screen: (view: string, state: BootstrapPayload) => views[view]?.(state),
    dialogs,
    /** The sidebar's "+ New playlist". */
    newPlaylist: () => editors.openAddToPlaylist([]),
  };
}

