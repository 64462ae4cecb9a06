// The root component: owns the application state's store and draws the frame around the current screen.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { NativeBridge } from '../bridge/nativeBridge';
import { errorMessage } from '../bridge/errors';
import { normalizeTracksPageSize } from '../library/listing';
import { useLibraryControls, useLibraryIndex } from '../library/useLibraryIndex';
import { LoadingScreen, OfflineBanner, StartupFailureScreen } from '../components/StartupScreens';
import { Sidebar } from '../components/Sidebar';
import { PlayerBar } from '../playback/PlayerBar';
import { ToastLayer } from '../components/ToastLayer';
import { QuestionHost } from '../editors/questions';
import { useLibraryScreens } from '../views/useLibraryScreens';
import { useTrackFilters } from '../library/trackFilters';
import { useSmartPlaylists } from '../playlists/useSmartPlaylists';
import { CollectionView } from '../collection/CollectionView';
import { useCollection } from '../collection/useCollection';
import type { RuntimeInfo } from '../types';
import { AppStore, AppStoreContext, useBatchedSelector, type AppState } from '../state/appStore';
import { useBackendConnection } from '../connection/useBackendConnection';
import { usePlaybackEngine } from '../playback/usePlaybackController';
import { usePlayback, usePlayerBarProps } from '../playback/usePlayback';
import { useMiniPlayer } from '../playback/useMiniPlayer';
import { MiniPlayer } from '../playback/MiniPlayer';
import { QueueDrawer } from '../playback/QueueDrawer';
import { useBpmProgressToast, bpmTrackTitle } from '../services/useBpmProgressToast';
import { useJobEvents } from '../services/useJobEvents';
import { useContentScroll } from './useContentScroll';
import { useNavigation } from '../services/useNavigation';
import { useNotifications } from '../services/useNotifications';
import { useDocumentTheme, useResolvedTheme } from './useTheme';
import { currentAccentColor } from '../services/theme';

const NO_TRACKS: never[] = [];
const wholeState = (state: AppState) => state;

export function App() {
  const [store] = useState(() => new AppStore());
  // The root draws from the whole state: the library index and the playback and connection hooks read all of it.
  const appState = useBatchedSelector(store, wholeState);
  const [runtimeInfo, setRuntimeInfo] = useState<RuntimeInfo | null>(null);
  const [isLoading, setIsLoading] = useState(true);
  const [startupError, setStartupError] = useState<string | null>(null);
  const [missingLibraryRoots, setMissingLibraryRoots] = useState<string[]>([]);
  const [queueDrawerOpen, setQueueDrawerOpen] = useState(false);
  const [deviceMenuOpen, setDeviceMenuOpen] = useState(false);

  const notifications = useNotifications();
  const { setStatus, setBusyLabel } = notifications;
  const nav = useNavigation();
  const contentScroll = useContentScroll(nav.visit);
  const trackFilters = useTrackFilters();
  const controls = useLibraryControls(trackFilters);
  const jobs = useJobEvents();
  const playbackEngine = usePlaybackEngine();
  const closePlayerMenus = useCallback(() => {
    setQueueDrawerOpen(false);
    setDeviceMenuOpen(false);
  }, []);
  const mini = useMiniPlayer({ setStatus, closeMenus: closePlayerMenus });
  const { miniPlayerActive } = mini;
  const clearStartupError = useCallback(() => setStartupError(null), []);
  const backend = useBackendConnection({
    appState,
    setAppState: store.setState,
    setStatus,
    setBusyLabel,
    clearStartupError,
    player: playbackEngine.playerLink,
  });

  const settings = appState?.settings;
  const resolvedTheme = useResolvedTheme(settings?.theme);
  const effectiveTheme = miniPlayerActive ? 'dark' : resolvedTheme;
  const customAccent = useDocumentTheme(effectiveTheme, settings?.accent_color);
  const tracksPageSize = normalizeTracksPageSize(settings?.tracks_page_size);
  const smart = useSmartPlaylists(appState?.library.tracks ?? NO_TRACKS, nav.featuredSeed);
  const { generatedPlaylists } = smart;
  const index = useLibraryIndex(appState, backend.offlineAvailablePaths, generatedPlaylists, nav, controls, tracksPageSize);
  const playback = usePlayback(playbackEngine, {
    appState,
    setAppState: store.setState,
    notifications,
    backend,
    filteredTracks: index.listedTracks,
  });
  useBpmProgressToast(notifications, jobs.bpmRunning, jobs.bpmProgress, bpmTrackTitle(jobs.bpmCurrentPath, index.pathIndex));

  // Start-up: the cached initial state, runtime information and offline downloads, applied together.
  const { connection } = backend;
  useEffect(() => {
    let cancelled = false;
    void Promise.allSettled([
      NativeBridge.bootstrapCachedAppState(),
      NativeBridge.getRuntimeInfo(),
      NativeBridge.listOfflineDownloads(),
    ]).then(([state, runtime, downloads]) => {
      if (cancelled) return;
      if (state.status === 'rejected') {
        const message = errorMessage(state.reason);
        setStartupError(message);
        setStatus(message);
      } else {
        connection.applyBootstrapPayload(state.value);
        if (runtime.status === 'fulfilled') setRuntimeInfo(runtime.value);
        if (downloads.status === 'fulfilled') connection.setOfflineDownloads(downloads.value);
      }
      setIsLoading(false);
    });
    return () => {
      cancelled = true;
    };
  }, [connection, setStatus]);

  // Missing library roots follow every replacement of the stored roots.
  const libraryRoots = settings?.library_roots;
  useEffect(() => {
    if (!libraryRoots) {
      setMissingLibraryRoots([]);
      return;
    }
    let cancelled = false;
    NativeBridge.getMissingLibraryRoots().then(
      (roots) => !cancelled && setMissingLibraryRoots(roots),
      () => !cancelled && setMissingLibraryRoots([]),
    );
    return () => {
      cancelled = true;
    };
  }, [libraryRoots]);

  // The queue drawer closes on a press outside it (and outside its button) or on Escape.
  useEffect(() => {
    if (!queueDrawerOpen) return;
    const onPointer = (event: PointerEvent) => {
      const target = event.target as Element | null;
      if (!target?.closest?.('.queue-drawer, [data-queue-toggle]')) setQueueDrawerOpen(false);
    };
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && setQueueDrawerOpen(false);
    window.addEventListener('pointerdown', onPointer);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('pointerdown', onPointer);
      window.removeEventListener('keydown', onKey);
    };
  }, [queueDrawerOpen]);

  const changePageSize = useCallback(
    (size: number) => {
      const current = store.getState();
      if (current) void connection.changeSettings({ ...current.settings, tracks_page_size: normalizeTracksPageSize(size) });
    },
    [store, connection],
  );
  const library = useLibraryScreens({
    store,
    notifications,
    nav,
    controls,
    trackFilters,
    index,
    smart,
    backend,
    jobs,
    playback,
    tracksPageSize,
    changePageSize,
    missingLibraryRoots,
    runtimeInfo,
    currentAccentColor: currentAccentColor(customAccent, effectiveTheme),
  });
  const collection = useCollection({ active: nav.view === 'collection', setStatus, openLink: library.actions.openLink });
  const playerBar = usePlayerBarProps(playback, {
    favoritePending: (path) => library.marks.pendingFavoritePaths.includes(path),
    toggleFavorite: (track) => void library.actions.toggleFavorite(track, !track.is_favorite),
    openAlbum: nav.openAlbum,
    openMiniPlayer: () => void mini.enterMiniPlayer(),
  });

  // Whatever is drawn reads the state from the store it selects from.
  const provide = (node: ReactNode) => <AppStoreContext.Provider value={store}>{node}</AppStoreContext.Provider>;
  if (isLoading) return provide(<LoadingScreen />);
  if (!appState) return provide(<StartupFailureScreen error={startupError} />);
  if (miniPlayerActive) return provide(<MiniPlayer playback={playback} mini={mini} />);

  const views: Record<string, () => ReactNode> = {
    collection: () => <CollectionView state={collection.state} actions={collection.actions} />,
  };

  return provide(
    <div className="app" data-busy={notifications.busyLabel ?? undefined}>
      <Sidebar
        view={nav.view}
        library={appState.library}
        playlists={appState.playlists}
        generatedPlaylists={generatedPlaylists}
        selectedPlaylist={nav.selectedPlaylist}
        navigate={nav.navigate}
        clearSelection={nav.clearSelection}
        selectPlaylist={nav.selectPlaylist}
        onNewPlaylist={library.newPlaylist}
      />
      <main className="content" ref={contentScroll.ref} onScroll={contentScroll.onScroll}>
        {backend.offlineNotice && <OfflineBanner notice={backend.offlineNotice} />}
        {library.screen(nav.view, appState) ?? views[nav.view]?.()}
      </main>
      {library.dialogs(appState)}
      <QuestionHost />
      {queueDrawerOpen && <QueueDrawer playback={playback} onClose={() => setQueueDrawerOpen(false)} />}
      {notifications.toast && <ToastLayer toast={notifications.toast} onDismiss={notifications.dismissToast} />}
      <PlayerBar
        state={playerBar.state}
        actions={playerBar.actions}
        queueDrawerOpen={queueDrawerOpen}
        toggleQueueDrawer={() => setQueueDrawerOpen((open) => !open)}
        deviceMenuOpen={deviceMenuOpen}
        setDeviceMenuOpen={setDeviceMenuOpen}
      />
    </div>,
  );
}
