// Keeps the interface's picture of the library server current: initial states, heartbeat, offline mode,
// settings changes, the manual connection check, the one-time migration and offline-download progress.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { NativeBridge, isPayloadObject, subscribeNativeEvent } from '../bridge/nativeBridge';
import {
  CONNECTIVITY_EVENT,
  classifyBackendError,
  errorMessage,
  parseRetryAfterSeconds,
  raiseConnectivityEvent,
  type BackendErrorClass,
  type ConnectivityEventDetail,
} from '../bridge/errors';
import { normalizeTracksPageSize, plural } from '../library/model';
import { normalizeAccentColor } from './theme';
import type {
  AppBootstrapState,
  AppSettings,
  AudioQuality,
  BootstrapPayload,
  OfflineDownloadEntry,
  OfflineDownloadProgress,
  TessanBackendMigrationReport,
  TessanBackendStatus,
} from '../types';

export const HEARTBEAT_INTERVAL_MS = 3000;
export const FOCUS_CHECK_SPACING_MS = 1200;
export const CREDENTIAL_GRACE_MS = 5000;
export const OTHER_FAILURE_BACKOFF_MS = 30000;
export const DEFAULT_THROTTLE_SECONDS = 60;

export type FeedbackTone = 'info' | 'success' | 'warning' | 'error';
export interface BackendFeedback {
  tone: FeedbackTone;
  message: string;
}

/** What the connection logic needs of the playback controller. */
export interface PlayerLink {
  isLoaded(): boolean;
  /** Marks the player unloaded at once and queues the unload on the player chain. */
  unload(): Promise<void>;
  waitForIdle(): Promise<void>;
  /** Reloads the loaded queue at its position; true when a load was made and succeeded. */
  reloadQueue(label: string): Promise<boolean>;
}

export const idlePlayerLink: PlayerLink = {
  isLoaded: () => false,
  unload: async () => undefined,
  waitForIdle: async () => undefined,
  reloadQueue: async () => false,
};

export function backendSettingsSignature(settings: AppSettings | null | undefined): string {
  return JSON.stringify([
    settings?.library_source ?? null,
    settings?.tessan_backend_url?.trim() ?? null,
    settings?.tessan_backend_username?.trim() ?? null,
    settings?.tessan_backend_password ?? null,
  ]);
}

export function credentialsComplete(settings: AppSettings): boolean {
  const url = settings.tessan_backend_url?.trim() ?? '';
  const user = settings.tessan_backend_username?.trim() ?? '';
  const password = settings.tessan_backend_password?.trim() ?? '';
  return url !== '' && user !== '' && password !== '' && !user.includes(':');
}

const isServer = (settings: AppSettings | null | undefined) => settings?.library_source === 'tessan_backend';
const libraryVersionOf = (change: { version?: unknown } | null | undefined) =>
  typeof change?.version === 'number' ? change.version : null;
const progressKey = (p: OfflineDownloadProgress) =>
  [p.operation, p.status, p.completed_tracks, p.current_track_path].join(':');

export interface BackendConnectionInputs {
  appState: BootstrapPayload | null;
  setAppState(update: BootstrapPayload | ((current: BootstrapPayload | null) => BootstrapPayload | null)): void;
  setStatus(text: string): void;
  setBusyLabel(label: string | null): void;
  clearStartupError(): void;
  player: PlayerLink;
}

export function useBackendConnection(inputs: BackendConnectionInputs) {
  const { appState, player } = inputs;
  // Callbacks from the owner are read through a reference, so a new function identity never restarts
  // the heartbeat or the listeners.
  const owner = useRef(inputs);
  owner.current = inputs;
  const setAppState: BackendConnectionInputs['setAppState'] = useCallback((update) => owner.current.setAppState(update), []);
  const setStatus = useCallback((text: string) => owner.current.setStatus(text), []);
  const setBusyLabel = useCallback((label: string | null) => owner.current.setBusyLabel(label), []);
  const clearStartupError = useCallback(() => owner.current.clearStartupError(), []);
  const [offlineMode, setOfflineMode] = useState(false);
  const [offlineNotice, setOfflineNotice] = useState<string | null>(null);
  const [backendStatus, setBackendStatus] = useState<TessanBackendStatus | null>(null);
  const [backendMigrationReport, setBackendMigrationReport] = useState<TessanBackendMigrationReport | null>(null);
  const [backendFeedback, setBackendFeedback] = useState<BackendFeedback | null>(null);
  const [backendStatusBusy, setBackendStatusBusy] = useState(false);
  const [backendMigrationBusy, setBackendMigrationBusy] = useState(false);
  const [offlineDownloads, setOfflineDownloads] = useState<OfflineDownloadEntry[]>([]);
  const [offlineDownloadProgress, setOfflineDownloadProgress] = useState<OfflineDownloadProgress | null>(null);
  const [justDownloadedPaths, setJustDownloadedPaths] = useState<string[]>([]);

  const settings = appState?.settings ?? null;
  const latestSettings = useRef<AppSettings | null>(null);
  const savedSettings = useRef<AppSettings | null>(null);
  const settingsSaveChain = useRef<Promise<unknown>>(Promise.resolve());
  const generation = useRef(0);
  const lastSignature = useRef<string | null>(null);
  const credentialsBlocked = useRef(false);
  const nextCheckAt = useRef(0);
  const throttledUntil = useRef(0);
  const statusCheckInFlight = useRef(false);
  const offlineSwitchInFlight = useRef(false);
  const libraryReloadInFlight = useRef(false);
  const lastLibraryVersion = useRef<number | null>(null);
  const lastFocusCheckAt = useRef(0);
  const appliedPlaybackQuality = useRef<AudioQuality | null>(null);
  const pendingQualityReload = useRef<AudioQuality | null>(null);
  const qualityReloadChain = useRef<Promise<unknown>>(Promise.resolve());
  const lastOfflineProgressKey = useRef<string | null>(null);
  const offlineCompletedCount = useRef(0);
  const offlineModeRef = useRef(false);
  const appStateRef = useRef(appState);
  const playerRef = useRef(player);
  const progressRef = useRef(offlineDownloadProgress);

  // Values read by asynchronous work follow every drawing.
  appStateRef.current = appState;
  playerRef.current = player;
  progressRef.current = offlineDownloadProgress;
  offlineModeRef.current = offlineMode;
  if (settings) latestSettings.current = settings;
  const signature = backendSettingsSignature(settings);
  if (settings && signature !== lastSignature.current) {
    lastSignature.current = signature;
    generation.current += 1;
  }

  const showError = useCallback(
    (message: string) => {
      setBackendFeedback({ tone: 'error', message });
      setStatus(message);
    },
    [setStatus],
  );

  const applyBootstrapPayload = useCallback(
    (state: AppBootstrapState) => {
      const { bootstrap } = state;
      appliedPlaybackQuality.current = bootstrap.settings.playback_quality;
      savedSettings.current = bootstrap.settings;
      latestSettings.current = bootstrap.settings;
      appStateRef.current = bootstrap;
      setAppState(bootstrap);
      const version = libraryVersionOf(bootstrap.library_change);
      if (version !== null) lastLibraryVersion.current = version;
      else if (!isServer(bootstrap.settings)) lastLibraryVersion.current = null;
      offlineModeRef.current = state.offline_mode;
      setOfflineMode(state.offline_mode);
      setOfflineNotice(state.offline_mode ? state.startup_notice : null);
      if (!state.offline_mode && state.startup_notice) showError(state.startup_notice);
      clearStartupError();
    },
    [setAppState, showError, clearStartupError],
  );

  const loadInitialStateAndDownloads = useCallback(async () => {
    const [state, downloads] = await Promise.all([NativeBridge.bootstrapAppState(), NativeBridge.listOfflineDownloads()]);
    return { state, downloads };
  }, []);

  /** Suspends checks after a failure of the given class. */
  const backOff = useCallback((errorClass: BackendErrorClass, message: string) => {
    const now = Date.now();
    if (errorClass === 'authentication' || errorClass === 'configuration') credentialsBlocked.current = true;
    else if (errorClass === 'throttled') {
      const until = now + (parseRetryAfterSeconds(message) ?? DEFAULT_THROTTLE_SECONDS) * 1000;
      nextCheckAt.current = until;
      throttledUntil.current = until;
    } else if (errorClass === 'other') nextCheckAt.current = now + OTHER_FAILURE_BACKOFF_MS;
  }, []);

  const markReachable = useCallback((status: TessanBackendStatus) => {
    setBackendStatus(status);
    credentialsBlocked.current = false;
    nextCheckAt.current = 0;
    throttledUntil.current = 0;
  }, []);

  // Credential gate and the reset that follows a new server address.
  const source = settings?.library_source;
  const url = settings?.tessan_backend_url ?? null;
  const user = settings?.tessan_backend_username ?? null;
  const password = settings?.tessan_backend_password ?? null;
  const gateSeen = useRef(false);
  useEffect(() => {
    const current = latestSettings.current;
    if (!current) return;
    const complete = credentialsComplete(current);
    credentialsBlocked.current = !complete;
    // The first settings seen are not a change: only edits wait for the grace period.
    nextCheckAt.current = complete && gateSeen.current ? Date.now() + CREDENTIAL_GRACE_MS : 0;
    gateSeen.current = true;
  }, [source, url, user, password]);
  const urlSeen = useRef<string | null | undefined>(undefined);
  useEffect(() => {
    if (!settings) return;
    if (urlSeen.current !== undefined && urlSeen.current !== url) {
      throttledUntil.current = 0;
      setBackendStatus(null);
      setBackendMigrationReport(null);
      setBackendFeedback(null);
    }
    urlSeen.current = url;
  }, [settings, url]);

  // Heartbeat.
  const serverMode = isServer(settings);
  const heartbeatUrl = serverMode && url?.trim() ? url : null;
  useEffect(() => {
    if (!heartbeatUrl) return;
    let stopped = false;
    const check = async () => {
      if (stopped || progressRef.current?.status === 'running') return;
      if (statusCheckInFlight.current || offlineSwitchInFlight.current || credentialsBlocked.current) return;
      const now = Date.now();
      if (now < nextCheckAt.current || now < throttledUntil.current) return;
      statusCheckInFlight.current = true;
      const g = generation.current;
      const superseded = () => stopped || g !== generation.current;
      try {
        await settingsSaveChain.current.catch(() => undefined);
        if (superseded()) return;
        const status = await NativeBridge.getTessanBackendStatus(latestSettings.current?.tessan_backend_url ?? null);
        if (superseded()) return;
        markReachable(status);
        const version = libraryVersionOf(status.library_change);
        const wasOffline = offlineModeRef.current;
        const newer =
          status.enabled &&
          !wasOffline &&
          version !== null &&
          (lastLibraryVersion.current === null || lastLibraryVersion.current < version);
        if (!(newer || wasOffline) || libraryReloadInFlight.current) return;
        libraryReloadInFlight.current = true;
        try {
          const { state, downloads } = await loadInitialStateAndDownloads();
          if (superseded()) return;
          applyBootstrapPayload(state);
          if (version !== null) lastLibraryVersion.current = version;
          setOfflineDownloads(downloads);
          if (!state.offline_mode) {
            const n = state.bootstrap.library.track_count;
            setStatus(
              wasOffline
                ? `Dusklane Audio Library backend reconnected · ${n} tracks`
                : `Dusklane Audio Library refreshed · ${n} tracks`,
            );
          }
        } finally {
          libraryReloadInFlight.current = false;
        }
      } catch (reason) {
        if (superseded()) return;
        const message = errorMessage(reason);
        const errorClass = classifyBackendError(message);
        if (errorClass === 'connectivity') {
          raiseConnectivityEvent(message, 'heartbeat');
          return;
        }
        backOff(errorClass, message);
        showError(message);
      } finally {
        statusCheckInFlight.current = false;
      }
    };
    const focusCheck = () => {
      if (document.hidden) return;
      const now = Date.now();
      if (now - lastFocusCheckAt.current < FOCUS_CHECK_SPACING_MS) return;
      lastFocusCheckAt.current = now;
      void check();
    };
    const wentOffline = () =>
      raiseConnectivityEvent("Dusklane Audio Library couldn't reach the configured homeserver.", 'heartbeat');
    const onlineCheck = () => void check();
    void check();
    const timer = setInterval(onlineCheck, HEARTBEAT_INTERVAL_MS);
    window.addEventListener('online', onlineCheck);
    window.addEventListener('offline', wentOffline);
    window.addEventListener('focus', focusCheck);
    window.addEventListener('pageshow', focusCheck);
    document.addEventListener('visibilitychange', focusCheck);
    return () => {
      stopped = true;
      clearInterval(timer);
      window.removeEventListener('online', onlineCheck);
      window.removeEventListener('offline', wentOffline);
      window.removeEventListener('focus', focusCheck);
      window.removeEventListener('pageshow', focusCheck);
      document.removeEventListener('visibilitychange', focusCheck);
    };
  }, [heartbeatUrl, offlineMode, offlineDownloadProgress, applyBootstrapPayload, backOff, markReachable, loadInitialStateAndDownloads, setStatus, showError]);

  // Entering offline mode when a command reports that the server cannot be reached.
  useEffect(() => {
    if (!serverMode) return;
    const onConnectivity = (event: Event) => {
      if (offlineModeRef.current || offlineSwitchInFlight.current) return;
      offlineSwitchInFlight.current = true;
      const message = (event as CustomEvent<ConnectivityEventDetail>).detail?.message || null;
      loadInitialStateAndDownloads()
        .then(({ state, downloads }) => {
          applyBootstrapPayload(state);
          setOfflineDownloads(downloads);
          setStatus(state.startup_notice || message || 'Dusklane Audio Library backend unreachable · offline mode active');
        })
        .catch((reason) => setStatus(message ?? errorMessage(reason)))
        .finally(() => {
          offlineSwitchInFlight.current = false;
        });
    };
    window.addEventListener(CONNECTIVITY_EVENT, onConnectivity);
    return () => window.removeEventListener(CONNECTIVITY_EVENT, onConnectivity);
  }, [serverMode, applyBootstrapPayload, loadInitialStateAndDownloads, setStatus]);

  const changeSettings = useCallback(
    async (requested: AppSettings) => {
      const previousState = appStateRef.current;
      if (!previousState) return;
      const next: AppSettings = {
        ...requested,
        accent_color: normalizeAccentColor(requested.accent_color),
        tracks_page_size: normalizeTracksPageSize(requested.tracks_page_size),
      };
      const current = previousState.settings;
      const sourceChanged = next.library_source !== current.library_source;
      const qualityChanged = next.playback_quality !== current.playback_quality;
      const credentialsChanged =
        (next.tessan_backend_url?.trim() ?? '') !== (current.tessan_backend_url?.trim() ?? '') ||
        (next.tessan_backend_username?.trim() ?? '') !== (current.tessan_backend_username?.trim() ?? '') ||
        next.tessan_backend_password !== current.tessan_backend_password;
      const serverConfigChanged = sourceChanged || credentialsChanged;
      const mustUnload = sourceChanged || (credentialsChanged && (isServer(current) || isServer(next)));

      latestSettings.current = next;
      if (serverConfigChanged) {
        lastSignature.current = backendSettingsSignature(next);
        generation.current += 1;
      }
      const unloading = mustUnload && playerRef.current.isLoaded() ? playerRef.current.unload() : Promise.resolve();
      if (qualityChanged) pendingQualityReload.current = next.playback_quality;
      const nextState = { ...previousState, settings: next };
      appStateRef.current = nextState;
      setAppState(nextState);

      const save = settingsSaveChain.current
        .catch(() => undefined)
        .then(() => NativeBridge.saveSettings(next))
        .then((saved) => {
          savedSettings.current = saved;
          return saved;
        });
      settingsSaveChain.current = save;

      try {
        await Promise.all([save, unloading]);
        appliedPlaybackQuality.current = next.playback_quality;
        if (sourceChanged) {
          pendingQualityReload.current = null;
          const toServer = isServer(next);
          if (toServer && !next.tessan_backend_url?.trim()) {
            setStatus('Dusklane Audio Library backend selected · enter the backend URL to connect this app');
            return;
          }
          setBusyLabel(toServer ? 'Connecting to Dusklane Audio Library backend…' : 'Loading local library…');
          try {
            const { state, downloads } = await loadInitialStateAndDownloads();
            applyBootstrapPayload(state);
            setOfflineDownloads(downloads);
            const n = state.bootstrap.library.track_count;
            if (toServer && state.offline_mode) {
              setStatus(`Dusklane Audio Library backend offline · using ${plural(n, 'offline track')}`);
            } else if (toServer) setStatus(`Backend library connected · ${n} tracks`);
            else setStatus(`Switched to local library · ${n} tracks`);
          } finally {
            setBusyLabel(null);
          }
        } else if (isServer(next) && pendingQualityReload.current === next.playback_quality) {
          const reload = qualityReloadChain.current
            .catch(() => undefined)
            .then(async () => {
              await settingsSaveChain.current.catch(() => undefined);
              await playerRef.current.waitForIdle();
              const quality = pendingQualityReload.current;
              if (quality === null) return;
              if (!playerRef.current.isLoaded()) {
                pendingQualityReload.current = null;
                return;
              }
              const label = `Playback quality updated · ${quality === 'original' ? 'Original' : 'Streaming'} quality · current queue reloaded`;
              const loaded = await playerRef.current.reloadQueue(label);
              if (loaded && pendingQualityReload.current === quality) pendingQualityReload.current = null;
            });
          qualityReloadChain.current = reload;
          await reload;
        }
      } catch (reason) {
        const message = errorMessage(reason);
        if (sourceChanged && !isServer(next)) {
          appStateRef.current = previousState;
          setAppState(previousState);
        } else if (sourceChanged && next.tessan_backend_url?.trim()) {
          setBackendFeedback({ tone: 'error', message });
        }
        setStatus(message);
      }
    },
    [applyBootstrapPayload, loadInitialStateAndDownloads, setAppState, setBusyLabel, setStatus],
  );

  const checkBackend = useCallback(async () => {
    if (!appStateRef.current) return;
    const feedback = (tone: FeedbackTone, message: string) => {
      setBackendFeedback({ tone, message });
      setStatus(message);
    };
    const remaining = Math.ceil((throttledUntil.current - Date.now()) / 1000);
    if (remaining > 0) {
      feedback('error', `Backend authentication is temporarily throttled · try again in ${remaining}s`);
      return;
    }
    if (statusCheckInFlight.current) {
      feedback('info', 'A backend connection check is already in progress');
      return;
    }
    const g = generation.current;
    const superseded = () => {
      if (g === generation.current) return false;
      feedback('info', 'Backend settings changed during the connection check · check again');
      return true;
    };
    statusCheckInFlight.current = true;
    setBackendStatusBusy(true);
    setBackendFeedback({ tone: 'info', message: 'Checking Dusklane Audio Library backend…' });
    try {
      await settingsSaveChain.current.catch(() => undefined);
      if (superseded()) return;
      const latest = latestSettings.current;
      const saved = savedSettings.current;
      if (!latest || !saved) throw new Error('Backend settings are not available');
      if (backendSettingsSignature(latest) !== backendSettingsSignature(saved)) {
        feedback('error', 'Backend settings could not be saved · correct them before checking again');
        return;
      }
      try {
        const status = await NativeBridge.getTessanBackendStatus(saved.tessan_backend_url);
        if (superseded()) return;
        let loaded: Awaited<ReturnType<typeof loadInitialStateAndDownloads>> | null = null;
        if (isServer(saved) && status.enabled) {
          setBusyLabel('Loading Dusklane Audio Library backend library…');
          loaded = await loadInitialStateAndDownloads();
          if (superseded()) return;
        }
        markReachable(status);
        setBackendFeedback(
          status.enabled
            ? { tone: 'success', message: `Backend API connected at ${status.url} · audio is verified when each track opens` }
            : { tone: 'warning', message: 'Backend responded, but local Dusklane Audio Library mode is not enabled there yet.' },
        );
        if (loaded) {
          applyBootstrapPayload(loaded.state);
          setOfflineDownloads(loaded.downloads);
        }
        const n = status.track_count ?? 0;
        setStatus(
          !status.enabled
            ? 'Dusklane Audio Library backend reachable, but local library mode is not enabled there yet'
            : isServer(saved)
              ? `Loaded Dusklane Audio Library backend library · ${n} tracks`
              : `Dusklane Audio Library backend reachable · ${n} tracks`,
        );
      } catch (reason) {
        if (superseded()) return;
        setBackendStatus(null);
        const message = errorMessage(reason);
        backOff(classifyBackendError(message), message);
        feedback('error', message);
      }
    } catch (reason) {
      feedback('error', errorMessage(reason));
    } finally {
      statusCheckInFlight.current = false;
      setBackendStatusBusy(false);
      setBusyLabel(null);
    }
  }, [applyBootstrapPayload, backOff, loadInitialStateAndDownloads, markReachable, setBusyLabel, setStatus]);

  const migrateLocalState = useCallback(async () => {
    const state = appStateRef.current;
    if (!state) return;
    setBackendMigrationBusy(true);
    setBusyLabel('Migrating to Dusklane Audio Library backend…');
    setBackendFeedback({ tone: 'info', message: 'Migrating local Dusklane Audio Library state to the backend…' });
    try {
      const report = await NativeBridge.migrateDesktopStateToTessanBackend(state.settings.tessan_backend_url);
      setBackendStatus(report.backend_status);
      setBackendMigrationReport(report);
      setBackendFeedback({ tone: 'success', message: 'Local Dusklane Audio Library state migrated to the backend.' });
      const summary = report.import_summary;
      setStatus(
        `Migrated desktop state · ${summary.playlists_imported} playlists, ${summary.track_app_state_imported} track-state rows, ${summary.track_loudness_imported} loudness rows`,
      );
    } catch (reason) {
      showError(errorMessage(reason));
    } finally {
      setBackendMigrationBusy(false);
      setBusyLabel(null);
    }
  }, [setBusyLabel, setStatus, showError]);

  // Offline download progress.
  useEffect(
    () =>
      subscribeNativeEvent('offline-download-progress', (payload) => {
        if (!isPayloadObject(payload)) return;
        const progress = payload as unknown as OfflineDownloadProgress;
        setOfflineDownloadProgress(progress);
        const path = progress.current_track_path;
        if (progress.operation === 'download' && progress.status === 'running' && path) {
          const finishedOne = progress.completed_tracks > offlineCompletedCount.current;
          if (finishedOne) offlineCompletedCount.current = progress.completed_tracks;
          const total = progress.current_track_total_bytes;
          const fileDone =
            typeof total === 'number' && total > 0 && (progress.current_track_downloaded_bytes ?? 0) >= total;
          if (finishedOne || fileDone) {
            setJustDownloadedPaths((paths) => (paths.includes(path) ? paths : [...paths, path]));
          }
        }
        if (progress.status === 'completed' || progress.status === 'error') offlineCompletedCount.current = 0;
      }),
    [],
  );
  useEffect(() => {
    const progress = offlineDownloadProgress;
    if (!progress) {
      lastOfflineProgressKey.current = null;
      return;
    }
    if (progress.status !== 'completed' && progress.status !== 'error') return;
    const key = progressKey(progress);
    if (key === lastOfflineProgressKey.current) return;
    lastOfflineProgressKey.current = key;
    NativeBridge.listOfflineDownloads().then(
      (downloads) => {
        setOfflineDownloads(downloads);
        if (progress.operation === 'download') setJustDownloadedPaths([]);
      },
      () => undefined,
    );
  }, [offlineDownloadProgress]);

  const offlineAvailablePaths = useMemo(
    () => new Set([...offlineDownloads.map((entry) => entry.track_path), ...justDownloadedPaths]),
    [offlineDownloads, justDownloadedPaths],
  );
  const offlineTrackByLocalPath = useMemo(
    () => new Map(offlineDownloads.map((entry) => [entry.local_path, entry.track_path])),
    [offlineDownloads],
  );

  return {
    offlineMode,
    offlineNotice,
    backendStatus,
    backendMigrationReport,
    backendFeedback,
    backendStatusBusy,
    backendMigrationBusy,
    offlineDownloads,
    setOfflineDownloads,
    offlineDownloadProgress,
    justDownloadedPaths,
    offlineAvailablePaths,
    offlineTrackByLocalPath,
    applyBootstrapPayload,
    changeSettings,
    checkBackend,
    migrateLocalState,
    /** Lets a failed server-mode job suspend the heartbeat as a failed check would. */
    backOff,
    // Shared with the playback controller and session sync.
    settingsSaveChain,
    backendSettingsGeneration: generation,
    pendingQualityReload,
    appliedPlaybackQuality,
    offlineSwitchInFlight,
    libraryReloadInFlight,
  };
}

export type BackendConnection = ReturnType<typeof useBackendConnection>;
