// What every library screen is drawn from: the application's values, the library actions and editors,
// and the row marks and callbacks the screens share. The root component builds it through
// `useLibraryScreens`; the actions, editors and row callbacks in it are made once and keep their identity.
import { useCallback, useMemo } from 'react';
import { useLibraryActions } from '../../actions/useLibraryActions';
import { usesBackend } from '../../connection/backendSettings';
import type { BackendConnectionView } from '../../connection/useBackendConnection';
import { useEditors } from '../../editors/useEditors';
import type { LibraryControls, LibraryIndex } from '../../library/useLibraryIndex';
import type { Playback } from '../../playback/usePlayback';
import type { useSmartPlaylists } from '../../playlists/useSmartPlaylists';
import type { JobEvents } from '../../services/useJobEvents';
import type { Navigation } from '../../services/useNavigation';
import type { Notifications } from '../../services/useNotifications';
import { useBatchedSelector, type AppState, type AppStore } from '../../state/appStore';
import { useLatest, useShallowStable } from '../../state/stable';
import type { RuntimeInfo, Track } from '../../types';
import type { TrackFilterState } from '../../library/trackFilters';

export interface LibraryScreenInputs {
  store: AppStore;
  notifications: Notifications;
  nav: Navigation;
  controls: LibraryControls;
  trackFilters: TrackFilterState;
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

const selectSettings = (state: AppState) => state?.settings ?? null;

export function useScreenContext(inputs: LibraryScreenInputs) {
  const { store, notifications, nav, index, backend, jobs, playback } = inputs;
  const settings = useBatchedSelector(store, selectSettings);
  const metadataEditMode = settings?.metadata_edit_mode ?? 'tessan_only';
  const backendMode = usesBackend(settings);
  const offline = backend.offlineMode;

  const { actions, marks } = useLibraryActions({
    store,
    setStatus: notifications.setStatus,
    setBusyLabel: notifications.setBusyLabel,
    metadataEditMode,
    isServerMode: backendMode,
    pathIndex: index.pathIndex,
    selectedPlaylist: nav.selectedPlaylist,
    clearSelection: nav.clearSelection,
    setSelectedAlbumKey: nav.setSelectedAlbumKey,
    offlineDownloads: backend.offlineDownloads,
    setOfflineDownloads: backend.connection.setOfflineDownloads,
    jobs,
    reportBackendFailure: backend.connection.backOff,
  });
  const editorDialogs = useEditors({
    store,
    setStatus: notifications.setStatus,
    setBusyLabel: notifications.setBusyLabel,
    metadataEditMode,
    selectPlaylist: nav.selectPlaylist,
    selectedAlbumKey: nav.selectedAlbumKey,
    setSelectedAlbumKey: nav.setSelectedAlbumKey,
    setPendingBpmPaths: actions.setPendingBpmPaths,
  });
  const editors = editorDialogs.commands;

  // The screens' callbacks that reach into playback and navigation, made once and calling the latest ones.
  const latest = useLatest({ playback, nav, editors });
  const commands = useMemo(
    () => ({
      playNext: (track: Track) => latest.current.playback.playTrackNext(track),
      addToQueue: (track: Track) => latest.current.playback.addTrackToQueue(track),
      openArtist: (name: string) => latest.current.nav.openArtist(name),
      addTracksToPlaylist: (tracks: readonly Track[], label: string, suggestedName: string) =>
        latest.current.editors.openAddToPlaylist(tracks, label, suggestedName),
    }),
    [latest],
  );

  // Read while drawing, so it follows the set itself rather than the latest drawing.
  const offlinePaths = backend.offlineAvailablePaths;
  const isOfflineAvailable = useCallback((path: string) => offlinePaths.has(path), [offlinePaths]);

  const progress = backend.offlineDownloadProgress;
  const downloading = progress?.status === 'running' && progress.operation === 'download' ? progress : null;
  const rowCallbacks = useShallowStable({
    metadataEditMode,
    currentPath: playback.currentPath,
    queuePaths: playback.queuePaths,
    onToggleFavorite: actions.toggleFavorite,
    pendingFavoritePaths: marks.pendingFavoritePaths,
    onSetRating: actions.setTrackRating,
    pendingRatingPaths: marks.pendingRatingPaths,
    onAdjustBpm: actions.adjustTrackBpm,
    onOpenBpmEditor: editors.openBpmEditor,
    pendingBpmPaths: marks.pendingBpmPaths,
    onPlayNext: commands.playNext,
    onAddToQueue: commands.addToQueue,
    activeOfflineDownloadTrackPath: downloading?.current_track_path ?? null,
    activeOfflineDownloadTrackProgress:
      downloading?.current_track_total_bytes && downloading.current_track_downloaded_bytes !== null
        ? downloading.current_track_downloaded_bytes / downloading.current_track_total_bytes
        : null,
  });

  return {
    ...inputs,
    actions,
    marks,
    editors,
    editorDialogs,
    metadataEditMode,
    backendMode,
    offline,
    /** The offline download progress as last reported. */
    progress,
    rowCallbacks,
    busy: notifications.busyLabel !== null,
    isOfflineAvailable,
    ...commands,
  };
}

export type ScreenContext = ReturnType<typeof useScreenContext>;
