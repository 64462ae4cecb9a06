// Keeps the interface's picture of the library server current: initial states, heartbeat, offline mode,
// settings changes, the manual connection check, the one-time migration and offline-download progress.
// Framework-free: the owner tells it which application state is drawn (`follow`), starts it once, and
// reads its drawn cells through `subscribe`/`getSnapshot`.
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
import { normalizeTracksPageSize } from '../library/listing';
import { plural } from '../library/format';
import { normalizeAccentColor } from '../services/theme';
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

/** What playback and session sync read of the connection, fresh at every use. */
export interface ConnectionLink {
  /** Settles once every settings save made so far has settled; player loads wait for it. */
  settingsSaved(): Promise<unknown>;
  /** Grows whenever the server-relevant settings change; work started under an older value is stale. */
  settingsGeneration(): number;
  /** A player load succeeded: a pending quality reload that it satisfied is settled. */
  loadSucceeded(): void;
  /**
   * The drawn library is not yet the one of the settings: an offline switch, a heartbeat reload or a
   * switch of library source is under way, or the server's library could not be loaded at start.
   */
  libraryBeingReplaced(): boolean;
}

/** The owner's operations the connection calls. */
export interface ConnectionHost {
  setAppState(update: BootstrapPayload | ((current: BootstrapPayload | null) => BootstrapPayload | null)): void;
  setStatus(text: string): void;
  setBusyLabel(label: string | null): void;
  clearStartupError(): void;
  player: PlayerLink;
}

/** The drawn values. A new object whenever one of them changes. */
export interface ConnectionCells {
  offlineMode: boolean;
  offlineNotice: string | null;
  backendStatus: TessanBackendStatus | null;
  backendMigrationReport: TessanBackendMigrationReport | null;
  backendFeedback: BackendFeedback | null;
  backendStatusBusy: boolean;
  backendMigrationBusy: boolean;
  offlineDownloads: OfflineDownloadEntry[];
  offlineDownloadProgress: OfflineDownloadProgress | null;
  justDownloadedPaths: string[];
  /** Tracks shown as available offline: the downloaded ones and those finished in the running download. */
  offlineAvailablePaths: ReadonlySet<string>;
  /** Local copy path → track path, to map a playing offline copy back to its track. */
  offlineTrackByLocalPath: ReadonlyMap<string, string>;
}

const INITIAL_CELLS: ConnectionCells = {
  offlineMode: false,
  offlineNotice: null,
  backendStatus: null,
  backendMigrationReport: null,
  backendFeedback: null,
  backendStatusBusy: false,
  backendMigrationBusy: false,
  offlineDownloads: [],
  offlineDownloadProgress: null,
  justDownloadedPaths: [],
  offlineAvailablePaths: new Set(),
  offlineTrackByLocalPath: new Map(),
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

interface Schedule {
  key: string;
  stopped: boolean;
  stop(): void;
}

export class BackendConnection implements ConnectionLink {
  private cells: ConnectionCells = INITIAL_CELLS;
  private readonly listeners = new Set<() => void>();
  private started = false;
  private stopListening: (() => void) | null = null;

  /** The application state as last drawn, or as this class last replaced it. */
  private appState: BootstrapPayload | null = null;
  /** The settings as the interface shows them. */
  private latestSettings: AppSettings | null = null;
  /** The settings as the native side last confirmed them. */
  private savedSettings: AppSettings | null = null;
  private saveChain: Promise<unknown> = Promise.resolve();
  private generation = 0;
  private lastSignature: string | null = null;
  private gateKey: string | null = null;
  private gateSeen = false;
  private urlSeen: string | null | undefined = undefined;

  private credentialsBlocked = false;
  private nextCheckAt = 0;
  private throttledUntil = 0;
  private statusCheckInFlight = false;
  private offlineSwitchInFlight = false;
  private libraryReloadInFlight = false;
  private sourceSwitchInFlight = false;
  /** The drawn state stands in for a server library that failed to load: it is empty, not the server's. */
  private libraryUnavailable = false;
  private lastLibraryVersion: number | null = null;
  private lastFocusCheckAt = 0;
  private heartbeat: Schedule | null = null;
  /** Counts progress events: each one restarts the heartbeat schedule. */
  private progressCount = 0;

  private appliedPlaybackQuality: AudioQuality | null = null;
  private pendingQuality: AudioQuality | null = null;
  private qualityReloadChain: Promise<unknown> = Promise.resolve();

  /** The shown feedback when it tells that the server could not be used; it goes once the server answers. */
  private connectionFailure: BackendFeedback | null = null;

  private lastOfflineProgressKey: string | null = null;
  private offlineCompletedCount = 0;

  constructor(private readonly host: () => ConnectionHost) {}

  // ---- Subscription ----

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = (): ConnectionCells => this.cells;

  private update(patch: Partial<ConnectionCells>) {
    const previous = this.cells;
    const next = { ...previous, ...patch };
    if (next.offlineDownloads !== previous.offlineDownloads || next.justDownloadedPaths !== previous.justDownloadedPaths) {
      next.offlineAvailablePaths = new Set([...next.offlineDownloads.map((entry) => entry.track_path), ...next.justDownloadedPaths]);
    }
    if (next.offlineDownloads !== previous.offlineDownloads) {
      next.offlineTrackByLocalPath = new Map(next.offlineDownloads.map((entry) => [entry.local_path, entry.track_path]));
    }
    this.cells = next;
    for (const listener of [...this.listeners]) listener();
    if (next.offlineMode !== previous.offlineMode || next.offlineDownloadProgress !== previous.offlineDownloadProgress) {
      this.refreshHeartbeat();
    }
  }

  // ---- Lifecycle ----

  /** Starts listening to progress events, the connectivity event and (in server mode) the heartbeat. */
  start = (): (() => void) => {
    this.started = true;
    const stopProgress = subscribeNativeEvent('offline-download-progress', this.onProgress);
    window.addEventListener(CONNECTIVITY_EVENT, this.onConnectivity);
    this.stopListening = () => {
      stopProgress();
      window.removeEventListener(CONNECTIVITY_EVENT, this.onConnectivity);
    };
    this.refreshHeartbeat();
    return this.stop;
  };

  stop = () => {
    this.started = false;
    this.stopListening?.();
    this.stopListening = null;
    this.refreshHeartbeat();
  };

  /**
   * Takes the application state being drawn. Repeating the same state changes nothing, so the owner
   * may call this after every drawing.
   */
  follow = (appState: BootstrapPayload | null) => {
    this.appState = appState;
    const settings = appState?.settings ?? null;
    if (settings) {
      this.latestSettings = settings;
      const signature = backendSettingsSignature(settings);
      if (signature !== this.lastSignature) {
        this.lastSignature = signature;
        this.generation += 1;
      }
      this.followCredentials(settings);
      this.followAddress(settings.tessan_backend_url ?? null);
    }
    this.refreshHeartbeat();
  };

  /** The credential gate: complete credentials typed now are first checked after a grace period. */
  private followCredentials(settings: AppSettings) {
    const key = JSON.stringify([
      settings.library_source,
      settings.tessan_backend_url ?? null,
      settings.tessan_backend_username ?? null,
      settings.tessan_backend_password ?? null,
    ]);
    if (key === this.gateKey) return;
    this.gateKey = key;
    const complete = credentialsComplete(settings);
    this.credentialsBlocked = !complete;
    // The first settings seen are not a change: only edits wait for the grace period.
    this.nextCheckAt = complete && this.gateSeen ? Date.now() + CREDENTIAL_GRACE_MS : 0;
    this.gateSeen = true;
  }

  /** A new server address forgets what the old one said. */
  private followAddress(url: string | null) {
    if (this.urlSeen !== undefined && this.urlSeen !== url) {
      this.throttledUntil = 0;
      this.update({ backendStatus: null, backendMigrationReport: null, backendFeedback: null });
    }
    this.urlSeen = url;
  }

  // ---- Link for playback ----

  settingsSaved = () => this.saveChain;

  settingsGeneration = () => this.generation;

  loadSucceeded = () => {
    if (this.pendingQuality === this.appliedPlaybackQuality) this.pendingQuality = null;
  };

  libraryBeingReplaced = () =>
    this.offlineSwitchInFlight || this.libraryReloadInFlight || this.sourceSwitchInFlight || this.libraryUnavailable;

  /** A playback quality whose queue reload is still owed, or null. */
  get pendingQualityReload(): AudioQuality | null {
    return this.pendingQuality;
  }

  // ---- Operations ----

  private showError(message: string) {
    this.update({ backendFeedback: { tone: 'error', message } });
    this.host().setStatus(message);
  }

  /** Shows why the server could not be used, until it answers again. */
  private showConnectionFailure(message: string, toast = true) {
    this.connectionFailure = { tone: 'error', message };
    this.update({ backendFeedback: this.connectionFailure });
    if (toast) this.host().setStatus(message);
  }

  private replaceAppState(state: BootstrapPayload) {
    this.appState = state;
    this.host().setAppState(state);
  }

  applyBootstrapPayload = (state: AppBootstrapState) => {
    const { bootstrap } = state;
    this.appliedPlaybackQuality = bootstrap.settings.playback_quality;
    this.savedSettings = bootstrap.settings;
    this.latestSettings = bootstrap.settings;
    this.replaceAppState(bootstrap);
    const version = libraryVersionOf(bootstrap.library_change);
    if (version !== null) this.lastLibraryVersion = version;
    else if (!isServer(bootstrap.settings)) this.lastLibraryVersion = null;
    // Only the state answered for a failed load carries a notice outside offline mode.
    this.libraryUnavailable = isServer(bootstrap.settings) && !state.offline_mode && Boolean(state.startup_notice);
    this.update({ offlineMode: state.offline_mode, offlineNotice: state.offline_mode ? state.startup_notice : null });
    if (!state.offline_mode && state.startup_notice) this.showConnectionFailure(state.startup_notice);
    this.host().clearStartupError();
  };

  setOfflineDownloads = (downloads: OfflineDownloadEntry[]) => this.update({ offlineDownloads: downloads });

  private async loadInitialStateAndDownloads() {
    const [state, downloads] = await Promise.all([NativeBridge.bootstrapAppState(), NativeBridge.listOfflineDownloads()]);
    return { state, downloads };
  }

  /** Suspends checks after a failure of the given class; also used by failed server-mode jobs. */
  backOff = (errorClass: BackendErrorClass, message: string) => {
    const now = Date.now();
    if (errorClass === 'authentication' || errorClass === 'configuration') this.credentialsBlocked = true;
    else if (errorClass === 'throttled') {
      const until = now + (parseRetryAfterSeconds(message) ?? DEFAULT_THROTTLE_SECONDS) * 1000;
      this.nextCheckAt = until;
      this.throttledUntil = until;
    } else if (errorClass === 'other') this.nextCheckAt = now + OTHER_FAILURE_BACKOFF_MS;
  };

  private markReachable(status: TessanBackendStatus) {
    const failureEnded = this.connectionFailure !== null && this.cells.backendFeedback === this.connectionFailure;
    this.connectionFailure = null;
    this.update(failureEnded ? { backendStatus: status, backendFeedback: null } : { backendStatus: status });
    this.credentialsBlocked = false;
    this.nextCheckAt = 0;
    this.throttledUntil = 0;
  }

  // ---- Heartbeat ----

  /** (Re)starts the heartbeat when its address, the offline mode or the download progress changed. */
  private refreshHeartbeat() {
    const settings = this.appState?.settings;
    const url = settings?.tessan_backend_url ?? null;
    const heartbeatUrl = isServer(settings) && url?.trim() ? url : null;
    const key = this.started && heartbeatUrl !== null ? JSON.stringify([heartbeatUrl, this.cells.offlineMode, this.progressCount]) : null;
    if (key === (this.heartbeat?.key ?? null)) return;
    this.heartbeat?.stop();
    this.heartbeat = key === null ? null : this.startHeartbeat(key);
  }

  private startHeartbeat(key: string): Schedule {
    const schedule: Schedule = { key, stopped: false, stop: () => undefined };
    const check = () => void this.heartbeatCheck(schedule);
    const focusCheck = () => {
      if (document.hidden) return;
      const now = Date.now();
      if (now - this.lastFocusCheckAt < FOCUS_CHECK_SPACING_MS) return;
      this.lastFocusCheckAt = now;
      check();
    };
    const wentOffline = () =>
      raiseConnectivityEvent("Dusklane Audio Library couldn't reach the configured homeserver.", 'heartbeat');
    // The first check waits for the work that restarted the schedule to finish, so that its in-flight
    // marks are cleared by then.
    const first = setTimeout(check, 0);
    const timer = setInterval(check, HEARTBEAT_INTERVAL_MS);
    window.addEventListener('online', check);
    window.addEventListener('offline', wentOffline);
    window.addEventListener('focus', focusCheck);
    window.addEventListener('pageshow', focusCheck);
    document.addEventListener('visibilitychange', focusCheck);
    schedule.stop = () => {
      schedule.stopped = true;
      clearTimeout(first);
      clearInterval(timer);
      window.removeEventListener('online', check);
      window.removeEventListener('offline', wentOffline);
      window.removeEventListener('focus', focusCheck);
      window.removeEventListener('pageshow', focusCheck);
      document.removeEventListener('visibilitychange', focusCheck);
    };
    return schedule;
  }

  private async heartbeatCheck(schedule: Schedule) {
    if (schedule.stopped || this.cells.offlineDownloadProgress?.status === 'running') return;
    if (this.statusCheckInFlight || this.offlineSwitchInFlight || this.credentialsBlocked) return;
    const now = Date.now();
    if (now < this.nextCheckAt || now < this.throttledUntil) return;
    this.statusCheckInFlight = true;
    const g = this.generation;
    const superseded = () => schedule.stopped || g !== this.generation;
    try {
      await this.saveChain.catch(() => undefined);
      if (superseded()) return;
      const status = await NativeBridge.getTessanBackendStatus(this.latestSettings?.tessan_backend_url ?? null);
      if (superseded()) return;
      this.markReachable(status);
      const version = libraryVersionOf(status.library_change);
      const wasOffline = this.cells.offlineMode;
      const newer =
        status.enabled && !wasOffline && version !== null && (this.lastLibraryVersion === null || this.lastLibraryVersion < version);
      const unavailable = status.enabled && this.libraryUnavailable;
      if (!(newer || wasOffline || unavailable) || this.libraryReloadInFlight) return;
      this.libraryReloadInFlight = true;
      try {
        const { state, downloads } = await this.loadInitialStateAndDownloads();
        if (superseded()) return;
        this.applyBootstrapPayload(state);
        if (version !== null) this.lastLibraryVersion = version;
        this.setOfflineDownloads(downloads);
        if (!state.offline_mode) {
          const n = state.bootstrap.library.track_count;
          this.host().setStatus(
            wasOffline ? `Dusklane Audio Library backend reconnected · ${n} tracks` : `Dusklane Audio Library refreshed · ${n} tracks`,
          );
        }
      } finally {
        this.libraryReloadInFlight = false;
      }
    } catch (reason) {
      if (superseded()) return;
      const message = errorMessage(reason);
      const errorClass = classifyBackendError(message);
      if (errorClass === 'connectivity') {
        raiseConnectivityEvent(message, 'heartbeat');
        return;
      }
      this.backOff(errorClass, message);
      this.showConnectionFailure(message);
    } finally {
      this.statusCheckInFlight = false;
    }
  }

  // ---- Offline mode ----

  /** A command reported that the server cannot be reached: switch to the offline library. */
  private onConnectivity = (event: Event) => {
    if (!isServer(this.appState?.settings)) return;
    if (this.cells.offlineMode || this.offlineSwitchInFlight) return;
    this.offlineSwitchInFlight = true;
    const message = (event as CustomEvent<ConnectivityEventDetail>).detail?.message || null;
    this.loadInitialStateAndDownloads()
      .then(({ state, downloads }) => {
        this.applyBootstrapPayload(state);
        this.setOfflineDownloads(downloads);
        this.host().setStatus(state.startup_notice || message || 'Dusklane Audio Library backend unreachable · offline mode active');
      })
      .catch((reason) => this.host().setStatus(message ?? errorMessage(reason)))
      .finally(() => {
        this.offlineSwitchInFlight = false;
      });
  };

  // ---- Settings ----

  changeSettings = async (requested: AppSettings) => {
    const previousState = this.appState;
    if (!previousState) return;
    const host = this.host();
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

    this.latestSettings = next;
    if (serverConfigChanged) {
      this.lastSignature = backendSettingsSignature(next);
      this.generation += 1;
    }
    const unloading = mustUnload && host.player.isLoaded() ? host.player.unload() : Promise.resolve();
    if (qualityChanged) this.pendingQuality = next.playback_quality;
    this.replaceAppState({ ...previousState, settings: next });

    const save = this.saveChain
      .catch(() => undefined)
      .then(() => NativeBridge.saveSettings(next))
      .then((saved) => {
        this.savedSettings = saved;
        return saved;
      });
    this.saveChain = save;

    try {
      await Promise.all([save, unloading]);
      this.appliedPlaybackQuality = next.playback_quality;
      if (sourceChanged) {
        this.pendingQuality = null;
        await this.switchSource(next);
      } else if (isServer(next) && this.pendingQuality === next.playback_quality) {
        await this.reloadForQuality();
      }
    } catch (reason) {
      const message = errorMessage(reason);
      if (sourceChanged && !isServer(next)) {
        this.replaceAppState(previousState);
      } else if (sourceChanged && next.tessan_backend_url?.trim()) {
        this.showConnectionFailure(message, false);
      }
      this.host().setStatus(message);
    }
  };

  private async switchSource(next: AppSettings) {
    const host = this.host();
    const toServer = isServer(next);
    if (toServer && !next.tessan_backend_url?.trim()) {
      // The local library stays drawn until the heartbeat loads the server's once it has an address.
      this.libraryUnavailable = true;
      host.setStatus('Dusklane Audio Library backend selected · enter the backend URL to connect this app');
      return;
    }
    host.setBusyLabel(toServer ? 'Connecting to Dusklane Audio Library backend…' : 'Loading local library…');
    this.sourceSwitchInFlight = true;
    try {
      const { state, downloads } = await this.loadInitialStateAndDownloads();
      this.applyBootstrapPayload(state);
      this.setOfflineDownloads(downloads);
      const n = state.bootstrap.library.track_count;
      if (toServer && state.offline_mode) {
        host.setStatus(`Dusklane Audio Library backend offline · using ${plural(n, 'offline track')}`);
      } else if (toServer) host.setStatus(`Backend library connected · ${n} tracks`);
      else host.setStatus(`Switched to local library · ${n} tracks`);
    } catch (reason) {
      // The old library stays drawn under the server's settings: it is not the server's.
      if (toServer) this.libraryUnavailable = true;
      throw reason;
    } finally {
      this.sourceSwitchInFlight = false;
      host.setBusyLabel(null);
    }
  }

  /** Reloads the loaded queue in the new quality once the saves and the player chain are done. */
  private reloadForQuality() {
    const reload = this.qualityReloadChain
      .catch(() => undefined)
      .then(async () => {
        await this.saveChain.catch(() => undefined);
        const { player } = this.host();
        await player.waitForIdle();
        const quality = this.pendingQuality;
        if (quality === null) return;
        if (!player.isLoaded()) {
          this.pendingQuality = null;
          return;
        }
        const label = `Playback quality updated · ${quality === 'original' ? 'Original' : 'Streaming'} quality · current queue reloaded`;
        const loaded = await player.reloadQueue(label);
        if (loaded && this.pendingQuality === quality) this.pendingQuality = null;
      });
    this.qualityReloadChain = reload;
    return reload;
  }

  // ---- Manual check and migration ----

  checkBackend = async () => {
    if (!this.appState) return;
    const host = this.host();
    const feedback = (tone: FeedbackTone, message: string) => {
      this.update({ backendFeedback: { tone, message } });
      host.setStatus(message);
    };
    const remaining = Math.ceil((this.throttledUntil - Date.now()) / 1000);
    if (remaining > 0) {
      feedback('error', `Backend authentication is temporarily throttled · try again in ${remaining}s`);
      return;
    }
    if (this.statusCheckInFlight) {
      feedback('info', 'A backend connection check is already in progress');
      return;
    }
    const g = this.generation;
    const superseded = () => {
      if (g === this.generation) return false;
      feedback('info', 'Backend settings changed during the connection check · check again');
      return true;
    };
    this.statusCheckInFlight = true;
    this.update({ backendStatusBusy: true, backendFeedback: { tone: 'info', message: 'Checking Dusklane Audio Library backend…' } });
    try {
      await this.saveChain.catch(() => undefined);
      if (superseded()) return;
      const latest = this.latestSettings;
      const saved = this.savedSettings;
      if (!latest || !saved) throw new Error('Backend settings are not available');
      if (backendSettingsSignature(latest) !== backendSettingsSignature(saved)) {
        feedback('error', 'Backend settings could not be saved · correct them before checking again');
        return;
      }
      try {
        const status = await NativeBridge.getTessanBackendStatus(saved.tessan_backend_url);
        if (superseded()) return;
        let loaded: Awaited<ReturnType<BackendConnection['loadInitialStateAndDownloads']>> | null = null;
        if (isServer(saved) && status.enabled) {
          host.setBusyLabel('Loading Dusklane Audio Library backend library…');
          loaded = await this.loadInitialStateAndDownloads();
          if (superseded()) return;
        }
        this.markReachable(status);
        this.update({
          backendFeedback: status.enabled
            ? { tone: 'success', message: `Backend API connected at ${status.url} · audio is verified when each track opens` }
            : { tone: 'warning', message: 'Backend responded, but local Dusklane Audio Library mode is not enabled there yet.' },
        });
        if (loaded) {
          this.applyBootstrapPayload(loaded.state);
          this.setOfflineDownloads(loaded.downloads);
        }
        const n = status.track_count ?? 0;
        host.setStatus(
          !status.enabled
            ? 'Dusklane Audio Library backend reachable, but local library mode is not enabled there yet'
            : isServer(saved)
              ? `Loaded Dusklane Audio Library backend library · ${n} tracks`
              : `Dusklane Audio Library backend reachable · ${n} tracks`,
        );
      } catch (reason) {
        if (superseded()) return;
        this.update({ backendStatus: null });
        const message = errorMessage(reason);
        this.backOff(classifyBackendError(message), message);
        this.showConnectionFailure(message);
      }
    } catch (reason) {
      feedback('error', errorMessage(reason));
    } finally {
      this.statusCheckInFlight = false;
      this.update({ backendStatusBusy: false });
      host.setBusyLabel(null);
    }
  };

  migrateLocalState = async () => {
    const state = this.appState;
    if (!state) return;
    const host = this.host();
    this.update({
      backendMigrationBusy: true,
      backendFeedback: { tone: 'info', message: 'Migrating local Dusklane Audio Library state to the backend…' },
    });
    host.setBusyLabel('Migrating to Dusklane Audio Library backend…');
    try {
      const report = await NativeBridge.migrateDesktopStateToTessanBackend(state.settings.tessan_backend_url);
      this.update({
        backendStatus: report.backend_status,
        backendMigrationReport: report,
        backendFeedback: { tone: 'success', message: 'Local Dusklane Audio Library state migrated to the backend.' },
      });
      const summary = report.import_summary;
      host.setStatus(
        `Migrated desktop state · ${summary.playlists_imported} playlists, ${summary.track_app_state_imported} track-state rows, ${summary.track_loudness_imported} loudness rows`,
      );
    } catch (reason) {
      this.showError(errorMessage(reason));
    } finally {
      this.update({ backendMigrationBusy: false });
      host.setBusyLabel(null);
    }
  };

  // ---- Offline downloads ----

  private onProgress = (payload: unknown) => {
    if (!isPayloadObject(payload)) return;
    const progress = payload as unknown as OfflineDownloadProgress;
    let justDownloaded = this.cells.justDownloadedPaths;
    const path = progress.current_track_path;
    if (progress.operation === 'download' && progress.status === 'running' && path) {
      const finishedOne = progress.completed_tracks > this.offlineCompletedCount;
      if (finishedOne) this.offlineCompletedCount = progress.completed_tracks;
      const total = progress.current_track_total_bytes;
      const fileDone = typeof total === 'number' && total > 0 && (progress.current_track_downloaded_bytes ?? 0) >= total;
      // A track the run could not download is counted, but it is not available offline.
      const failed = Boolean(progress.error_message);
      if ((finishedOne || fileDone) && !failed && !justDownloaded.includes(path)) justDownloaded = [...justDownloaded, path];
    }
    if (progress.status === 'completed' || progress.status === 'error') this.offlineCompletedCount = 0;
    this.progressCount += 1;
    this.update({ offlineDownloadProgress: progress, justDownloadedPaths: justDownloaded });
    this.refreshDownloadsAfter(progress);
  };

  /** A finished or failed run refreshes the downloads list once, even when reported twice. */
  private refreshDownloadsAfter(progress: OfflineDownloadProgress) {
    if (progress.status !== 'completed' && progress.status !== 'error') return;
    const key = progressKey(progress);
    if (key === this.lastOfflineProgressKey) return;
    this.lastOfflineProgressKey = key;
    NativeBridge.listOfflineDownloads().then(
      (downloads) => {
        this.update(progress.operation === 'download' ? { offlineDownloads: downloads, justDownloadedPaths: [] } : { offlineDownloads: downloads });
      },
      () => undefined,
    );
  }
}
