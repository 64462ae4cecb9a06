// Keeps the interface's picture of the library server current: initial states, heartbeat, offline mode,
// settings changes, the manual connection check, the one-time migration and offline-download progress.
// Framework-free: the owner tells it which application state is drawn (`follow`), starts it once, and
// reads its drawn cells through `subscribe`/`getSnapshot`. Its parts: the drawn cells, the settings
// saves, the check gate, the heartbeat schedule, the drawn library's replacements, the quality reload
// and the offline progress reading.
import { NativeBridge, isPayloadObject, subscribeNativeEvent } from '../bridge/nativeBridge';
import {
  CONNECTIVITY_EVENT,
  classifyBackendError,
  errorMessage,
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
  TessanBackendStatus,
} from '../types';
import { CheckGate } from './checkGate';
import { ConnectionCellStore, type BackendFeedback, type ConnectionCells, type FeedbackTone } from './connectionCells';
import { DrawnLibrary, libraryVersionOf } from './drawnLibrary';
import { Heartbeat } from './heartbeat';
import type { ConnectionLink, PlayerLink } from './links';
import { OfflineProgress } from './offlineProgress';
import { QualityReload } from './qualityReload';
import { credentialsDiffer, usesBackend } from './backendSettings';
import { SettingsSaves } from './settingsSaves';

/** The owner's operations the connection calls. */
export interface ConnectionHost {
  setAppState(update: BootstrapPayload | ((current: BootstrapPayload | null) => BootstrapPayload | null)): void;
  setStatus(text: string): void;
  setBusyLabel(label: string | null): void;
  clearStartupError(): void;
  player: PlayerLink;
}

export class BackendConnection implements ConnectionLink {
  private readonly cells = new ConnectionCellStore();
  private readonly saves = new SettingsSaves();
  private readonly gate = new CheckGate();
  private readonly heartbeat = new Heartbeat((stopped) => void this.heartbeatCheck(stopped));
  private readonly quality = new QualityReload();
  private readonly progress = new OfflineProgress();
  private readonly library = new DrawnLibrary();
  private started = false;
  private stopListening: (() => void) | null = null;

  /** The application state as last drawn, or as this class last replaced it. */
  private appState: BootstrapPayload | null = null;
  private urlSeen: string | null | undefined = undefined;

  private statusCheckInFlight = false;
  /** Counts progress events: each one restarts the heartbeat schedule. */
  private progressCount = 0;

  /** The shown feedback when it tells that the server could not be used; it goes once the server answers. */
  private connectionFailure: BackendFeedback | null = null;

  constructor(private readonly host: () => ConnectionHost) {}

  // ---- Subscription ----

  subscribe = this.cells.subscribe;

  getSnapshot = this.cells.getSnapshot;

  private get drawn() {
    return this.cells.getSnapshot();
  }

  private update(patch: Partial<ConnectionCells>) {
    const previous = this.cells.update(patch);
    const next = this.drawn;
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
      this.saves.follow(settings);
      this.gate.followCredentials(settings);
      this.followAddress(settings.tessan_backend_url ?? null);
    }
    this.refreshHeartbeat();
  };

  /** A new server address forgets what the old one said. */
  private followAddress(url: string | null) {
    if (this.urlSeen !== undefined && this.urlSeen !== url) {
      this.gate.forgetThrottle();
      this.update({ backendStatus: null, backendMigrationReport: null, backendFeedback: null });
    }
    this.urlSeen = url;
  }

  // ---- Link for playback ----

  settingsSaved = () => this.saves.tail;

  settingsGeneration = () => this.saves.generation;

  loadSucceeded = () => this.quality.loadSucceeded();

  libraryBeingReplaced = () => this.library.beingReplaced();

  /** A playback quality whose queue reload is still owed, or null. */
  get pendingQualityReload(): AudioQuality | null {
    return this.quality.owed;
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
    this.quality.apply(bootstrap.settings.playback_quality);
    this.saves.confirm(bootstrap.settings);
    this.replaceAppState(bootstrap);
    this.library.took(state);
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
  backOff = (errorClass: BackendErrorClass, message: string) => this.gate.backOff(errorClass, message);

  private markReachable(status: TessanBackendStatus) {
    const failureEnded = this.connectionFailure !== null && this.drawn.backendFeedback === this.connectionFailure;
    this.connectionFailure = null;
    this.update(failureEnded ? { backendStatus: status, backendFeedback: null } : { backendStatus: status });
    this.gate.reachable();
  }

  // ---- Heartbeat ----

  /** (Re)starts the heartbeat when its address, the offline mode or the download progress changed. */
  private refreshHeartbeat() {
    const settings = this.appState?.settings;
    const url = settings?.tessan_backend_url ?? null;
    const heartbeatUrl = usesBackend(settings) && url?.trim() ? url : null;
    this.heartbeat.run(
      this.started && heartbeatUrl !== null ? JSON.stringify([heartbeatUrl, this.drawn.offlineMode, this.progressCount]) : null,
    );
  }

  private async heartbeatCheck(stopped: () => boolean) {
    if (stopped() || this.drawn.offlineDownloadProgress?.status === 'running') return;
    if (this.statusCheckInFlight || this.library.isReplacing('offline') || !this.gate.isOpen()) return;
    this.statusCheckInFlight = true;
    const g = this.saves.generation;
    const superseded = () => stopped() || g !== this.saves.generation;
    try {
      await this.saves.settled();
      if (superseded()) return;
      const status = await NativeBridge.getTessanBackendStatus(this.saves.latest?.tessan_backend_url ?? null);
      if (superseded()) return;
      this.markReachable(status);
      const version = libraryVersionOf(status.library_change);
      const wasOffline = this.drawn.offlineMode;
      const newer = status.enabled && !wasOffline && this.library.isOlderThan(version);
      const standIn = status.enabled && this.library.isStandIn;
      if (!(newer || wasOffline || standIn) || this.library.isReplacing('reload')) return;
      await this.library.replace('reload', async () => {
        const { state, downloads } = await this.loadInitialStateAndDownloads();
        if (superseded()) return;
        this.applyBootstrapPayload(state);
        this.library.noteVersion(version);
        this.setOfflineDownloads(downloads);
        if (!state.offline_mode) {
          const n = state.bootstrap.library.track_count;
          this.host().setStatus(
            wasOffline ? `Dusklane Audio Library backend reconnected · ${n} tracks` : `Dusklane Audio Library refreshed · ${n} tracks`,
          );
        }
      });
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
    if (!usesBackend(this.appState?.settings)) return;
    if (this.drawn.offlineMode || this.library.isReplacing('offline')) return;
    const message = (event as CustomEvent<ConnectivityEventDetail>).detail?.message || null;
    void this.library.replace('offline', () =>
      this.loadInitialStateAndDownloads()
        .then(({ state, downloads }) => {
          this.applyBootstrapPayload(state);
          this.setOfflineDownloads(downloads);
          this.host().setStatus(state.startup_notice || message || 'Dusklane Audio Library backend unreachable · offline mode active');
        })
        .catch((reason) => this.host().setStatus(message ?? errorMessage(reason))),
    );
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
    const credentialsChanged = credentialsDiffer(next, current);
    const mustUnload = sourceChanged || (credentialsChanged && (usesBackend(current) || usesBackend(next)));

    this.saves.change(next, sourceChanged || credentialsChanged);
    const unloading = mustUnload && host.player.isLoaded() ? host.player.unload() : Promise.resolve();
    if (qualityChanged) this.quality.request(next.playback_quality);
    // The switch is under way from the moment the new source shows in the settings, not only once the
    // save and the player's unload are done (slow on a busy machine): no server session is read or
    // applied to the old library meanwhile.
    const endSwitch = sourceChanged ? this.library.begin('source') : () => undefined;
    this.replaceAppState({ ...previousState, settings: next });
    const save = this.saves.save(next);

    try {
      await Promise.all([save, unloading]);
      this.quality.apply(next.playback_quality);
      if (sourceChanged) {
        this.quality.cancel();
        await this.switchSource(next);
      } else if (usesBackend(next) && this.quality.owed === next.playback_quality) {
        await this.quality.reload(
          () => this.saves.settled(),
          () => this.host().player,
        );
      }
    } catch (reason) {
      const message = errorMessage(reason);
      if (sourceChanged && !usesBackend(next)) {
        this.replaceAppState(previousState);
      } else if (sourceChanged && next.tessan_backend_url?.trim()) {
        this.showConnectionFailure(message, false);
      }
      this.host().setStatus(message);
    } finally {
      endSwitch();
    }
  };

  private async switchSource(next: AppSettings) {
    const host = this.host();
    const toBackend = usesBackend(next);
    if (toBackend && !next.tessan_backend_url?.trim()) {
      // The local library stays drawn until the heartbeat loads the server's once it has an address.
      this.library.markStandIn();
      host.setStatus('Dusklane Audio Library backend selected · enter the backend URL to connect this app');
      return;
    }
    host.setBusyLabel(toBackend ? 'Connecting to Dusklane Audio Library backend…' : 'Loading local library…');
    try {
      await this.library.replace('source', () => this.loadSource(toBackend));
    } finally {
      host.setBusyLabel(null);
    }
  }

  private async loadSource(toBackend: boolean) {
    const host = this.host();
    try {
      const { state, downloads } = await this.loadInitialStateAndDownloads();
      this.applyBootstrapPayload(state);
      this.setOfflineDownloads(downloads);
      const n = state.bootstrap.library.track_count;
      if (toBackend && state.offline_mode) {
        host.setStatus(`Dusklane Audio Library backend offline · using ${plural(n, 'offline track')}`);
      } else if (toBackend) host.setStatus(`Backend library connected · ${n} tracks`);
      else host.setStatus(`Switched to local library · ${n} tracks`);
    } catch (reason) {
      // The old library stays drawn under the server's settings: it is not the server's.
      if (toBackend) this.library.markStandIn();
      throw reason;
    }
  }

  // ---- Manual check and migration ----

  checkBackend = async () => {
    if (!this.appState) return;
    const host = this.host();
    const feedback = (tone: FeedbackTone, message: string) => {
      this.update({ backendFeedback: { tone, message } });
      host.setStatus(message);
    };
    const remaining = this.gate.throttleSeconds();
    if (remaining > 0) {
      feedback('error', `Backend authentication is temporarily throttled · try again in ${remaining}s`);
      return;
    }
    if (this.statusCheckInFlight) {
      feedback('info', 'A backend connection check is already in progress');
      return;
    }
    const g = this.saves.generation;
    const superseded = () => {
      if (g === this.saves.generation) return false;
      feedback('info', 'Backend settings changed during the connection check · check again');
      return true;
    };
    this.statusCheckInFlight = true;
    this.update({ backendStatusBusy: true, backendFeedback: { tone: 'info', message: 'Checking Dusklane Audio Library backend…' } });
    try {
      await this.saves.settled();
      if (superseded()) return;
      const saved = this.saves.saved;
      if (!this.saves.latest || !saved) throw new Error('Backend settings are not available');
      if (!this.saves.savedAreShown()) {
        feedback('error', 'Backend settings could not be saved · correct them before checking again');
        return;
      }
      try {
        const status = await NativeBridge.getTessanBackendStatus(saved.tessan_backend_url);
        if (superseded()) return;
        let loaded: Awaited<ReturnType<BackendConnection['loadInitialStateAndDownloads']>> | null = null;
        if (usesBackend(saved) && status.enabled) {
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
            : usesBackend(saved)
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
    const justDownloaded = this.progress.justDownloaded(progress, this.drawn.justDownloadedPaths);
    this.progressCount += 1;
    this.update({ offlineDownloadProgress: progress, justDownloadedPaths: justDownloaded });
    if (!this.progress.needsListRefresh(progress)) return;
    NativeBridge.listOfflineDownloads().then(
      (downloads) => {
        this.update(
          progress.operation === 'download' ? { offlineDownloads: downloads, justDownloadedPaths: [] } : { offlineDownloads: downloads },
        );
      },
      () => undefined,
    );
  };
}
