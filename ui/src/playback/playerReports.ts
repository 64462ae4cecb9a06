// Follows what the player reports: its properties, its source and position, and the start and
// failure of entries. A failure of current activity stops the queue at the failed entry.
import { ignoringFailure } from '../bridge/errors';
import { NativeBridge, isPayloadObject } from '../bridge/nativeBridge';
import type { PlaybackState } from '../types';
import type { PlayerCells } from './derive';
import type { EngineContext } from './engineContext';
import { diagnosedNotice, failureNotice, failurePrefix, readFailure } from './failure';
import { finiteOr, type Mixer } from './mixer';
import type { PlayCounter } from './playCounter';
import { queueCells, type PlayerState } from './playerState';
import type { PlaybackRequests } from './requests';
import { normalizeSession } from './session';

interface PathReport {
  paused?: boolean;
  idle?: boolean;
  position?: number;
  duration?: number;
  playlistPosition?: number | null;
}

export class PlayerReports {
  constructor(
    private readonly context: () => EngineContext,
    private readonly state: PlayerState,
    private readonly requests: PlaybackRequests,
    private readonly mixer: Mixer,
    private readonly plays: PlayCounter,
  ) {}

  private playing() {
    return this.state.playing();
  }

  private get cells() {
    return this.state.cells;
  }

  handleProperty(payload: unknown) {
    if (!isPayloadObject(payload) || typeof payload.name !== 'string') return;
    const { data, name } = payload;
    if (this.mixer.applyProperty(name, data)) return;
    switch (name) {
      case 'path':
        this.handlePlayerPath(typeof data === 'string' ? data : null, {});
        break;
      case 'pause':
        this.state.setPlayer({ paused: data === true });
        this.state.update({ isPlaying: this.playing() });
        break;
      case 'idle-active':
        this.state.setPlayer({ idle: data === true });
        this.state.update({ isPlaying: this.playing() });
        break;
      case 'time-pos': {
        const { path, paused } = this.state.player;
        this.countPlay(this.plays.notePosition(path, typeof data === 'number' ? data : null, paused));
        // Until the player holds our queue its position is not ours: a player just started reports
        // none, and one that let go of a track may still report where it was. A restored queue keeps
        // the position it shows.
        if (this.cells.scrubPosition !== null || !this.cells.playerLoaded) break;
        this.state.update({ positionSeconds: finiteOr(data, 0) });
        break;
      }
      case 'duration':
        this.state.update({ durationSeconds: finiteOr(data, 0) });
        break;
    }
  }

  private toTrackPath(playerPath: string | null) {
    return this.context().source.trackPathOf(playerPath);
  }

  private handlePlayerPath(playerPath: string | null, report: PathReport) {
    const path = this.toTrackPath(playerPath);
    this.state.setPlayer({
      path,
      idle: report.idle === true || path === null,
      ...(report.paused !== undefined && { paused: report.paused }),
    });
    if (path === null) {
      // A queue the player has not loaded yet (a restored one) keeps the position it shows.
      const positionSeconds = this.cells.playerLoaded ? 0 : this.cells.positionSeconds;
      this.state.update({ currentPath: null, scrubPosition: null, positionSeconds, durationSeconds: 0, isPlaying: this.playing() });
      return;
    }
    const { queuePaths, currentIndex, durationSeconds } = this.cells;
    const at = report.playlistPosition;
    const index = typeof at === 'number' && at >= 0 && queuePaths[at] === path ? at : queuePaths.indexOf(path);
    const finite = (value: number | undefined) => (typeof value === 'number' && Number.isFinite(value) ? Math.max(value, 0) : null);
    this.state.update({
      currentPath: path,
      playerLoaded: true,
      currentIndex: index >= 0 ? index : currentIndex,
      scrubPosition: null,
      positionSeconds: finite(report.position) ?? 0,
      durationSeconds: finite(report.duration) ?? durationSeconds,
      isPlaying: this.playing(),
    });
    this.countPlay(this.plays.noteTrack(path, finite(report.position), this.state.player.paused));
  }

  private countPlay(path: string | null) {
    if (path === null) return;
    this.context().countPlay(path, new Date().toISOString());
    void ignoringFailure(NativeBridge.recordPlay(path), 'the page counted the play already; the store catches up at the next one');
  }

  applyPlaybackState(state: PlaybackState) {
    this.mixer.applyState(state);
    this.handlePlayerPath(state.path, {
      paused: state.paused,
      idle: state.idle,
      position: state.position_seconds,
      duration: state.duration_seconds,
      playlistPosition: state.playlist_position,
    });
  }

  handlePlaybackEvent(payload: unknown) {
    if (!isPayloadObject(payload)) return;
    const data = isPayloadObject(payload.data) ? payload.data : {};
    if (payload.name === 'start-file') {
      if (typeof data.playlist_entry_id === 'number') this.requests.noteStartFile(data.playlist_entry_id);
      return;
    }
    if (payload.name !== 'end-file' || data.reason !== 'error' || payload.containment_confirmed !== true) return;
    if (this.requests.isStale(data)) return;
    this.stopAfterFailure(payload);
  }

  /** Stops the queue at the failed entry instead of letting the player skip through the rest. */
  private stopAfterFailure(payload: Record<string, unknown>) {
    const context = this.context();
    const { queuePaths } = this.cells;
    const { failedAt, failedPath, reason } = readFailure(payload, queuePaths, (path) => this.toTrackPath(path));

    const pending = this.requests.pending;
    const wasHalted = this.requests.haltedAfterFailure;
    const wasLoaded = this.cells.playerLoaded;
    const source = pending?.session ?? this.state.session;
    const kept = source
      ? normalizeSession({
          ...source,
          current_index: failedAt !== null && failedAt < source.queue_paths.length ? failedAt : source.current_index,
          position_seconds: 0,
          paused: true,
        })
      : null;

    const generation = this.requests.haltAfterFailure();
    this.state.unloadPlayer();
    const stopped: Partial<PlayerCells> = { currentPath: null, positionSeconds: 0, isPlaying: false };
    if (kept) {
      this.state.update({
        ...stopped,
        ...queueCells(kept),
        playerLoaded: kept.queue_paths.length > 0 && (pending !== null || !wasHalted || wasLoaded),
      });
      this.state.setSession(kept);
    } else {
      const inQueue = failedAt !== null && failedAt < queuePaths.length;
      this.state.update({ ...stopped, ...(inQueue ? { currentIndex: failedAt! } : {}) });
    }

    const title = failedPath === null ? undefined : context.lookup.get(failedPath)?.title;
    const prefix = failurePrefix(title);
    const toastId = context.showToast(failureNotice(prefix, reason), 'error', true, 'playback');
    if (context.source.diagnosesFailure(failedPath)) {
      const settingsGeneration = context.backendSettingsGeneration();
      NativeBridge.diagnoseBackendPlaybackFailure(failedPath).then(
        (diagnosis) => {
          const notice = diagnosedNotice(prefix, diagnosis);
          if (!notice || !this.requests.isLatest(generation)) return;
          if (settingsGeneration !== this.context().backendSettingsGeneration()) return;
          this.context().replaceToastMessage(toastId, notice);
        },
        () => undefined,
      );
    }
  }
}
