// What every library screen is drawn from: the application's values, the library actions and editors,
// and the row callbacks and offline readings the screens share. The root component builds it once per
// drawing through `useLibraryScreens`.
import type { Dispatch, SetStateAction } from 'react';
import { useLibraryActions } from '../../actions/useLibraryActions';
import { isServer } from '../../connection/serverSettings';
import type { BackendConnectionView } from '../../connection/useBackendConnection';
import { useEditors } from '../../editors/useEditors';
import type { LibraryControls, LibraryIndex } from '../../library/useLibraryIndex';
import type { Playback } from '../../playback/usePlayback';
import type { useSmartPlaylists } from '../../playlists/useSmartPlaylists';
import type { JobEvents } from '../../services/useJobEvents';
import type { Navigation } from '../../services/useNavigation';
import type { Notifications } from '../../services/useNotifications';
import type { BootstrapPayload, RuntimeInfo, Track } from '../../types';
import type { TrackFilterState } from '../trackFilters';

export interface LibraryScreenInputs {
  appState: BootstrapPayload | null;
  setAppState: Dispatch<SetStateAction<BootstrapPayload | null>>;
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

export function useScreenContext(inputs: LibraryScreenInputs) {
  const { appState, setAppState, notifications, nav, index, backend, jobs, playback } = inputs;
  const settings = appState?.settings ?? null;
  const metadataEditMode = settings?.metadata_edit_mode ?? 'tessan_only';
  const serverMode = isServer(settings);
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

  return {
    ...inputs,
    actions,
    editors,
    metadataEditMode,
    serverMode,
    offline,
    /** The offline download progress as last reported. */
    progress,
    rowCallbacks,
    busy: notifications.busyLabel !== null,
    isOfflineAvailable: (path: string) => backend.offlineAvailablePaths.has(path),
    openArtist: (name: string) => nav.openArtist(name),
    addTracksToPlaylist: (tracks: readonly Track[], label: string, suggestedName: string) =>
      editors.openAddToPlaylist(tracks, label, suggestedName),
  };
}

export type ScreenContext = ReturnType<typeof useScreenContext>;
