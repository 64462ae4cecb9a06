// The playback controller: owns the play queue and drives the external player. Every load, jump and
// stop carries a request number (the playback generation); the player reports failures under the
// number of the request that started the failing entry, which tells current activity from stale.
import { NativeBridge, isPayloadObject } from '../bridge/nativeBridge';
import { errorMessage } from '../bridge/errors';
import type { ToastTone } from '../services/status';
import type { AppSettings, PlaybackSession, PlaybackState, RepeatMode, Track } from '../types';
import { INITIAL_CELLS, derivePlayback, type DerivedPlayback, type PlayerCells } from './derive';
import {
  planClearUpNext,
  planInsert,
  planMove,
  planRemove,
  type InsertMode,
  type PlayerCommand,
  type QueueEditPlan,
  type QueueSnapshot,
} from './queueEdits';
import {
  DEFAULT_VOLUME,
  SERVER_TRACK_PREFIX,
  SYSTEM_DEFAULT_DEVICE,
  clampIndex,
  distinctTracks,
  knownSession,
  normalizeDevices,
  normalizeSession,
  playerPathToTrackPath,
  shuffleAfterCurrent,
} from './session';

/** What the controller reads of the rest of the interface, fresh at every use. */
export interface EngineContext {
  lookup: ReadonlyMap<string, Track>;
  libraryTracks: readonly Track[];
  /** The track list as the tracks screen currently filters it. */
  filteredTracks: readonly Track[];
  settings: AppSettings | null;
  offlineTrackByLocalPath: ReadonlyMap<string, string>;
  /** The tail of the settings saves; loads wait for it. */
  settingsSaveChain(): Promise<unknown>;
  backendSettingsGeneration(): number;
  /** Keeps the tracks that suit the season, for shuffle-play-all. */
  inSeason(tracks: readonly Track[]): Track[];
  random(): number;
  setStatus(text: string): void;
  showToast(message: string, tone: ToastTone, persistent: boolean, owner: 'playback'): number;
  replaceToastMessage(id: number, message: string): void;
  /** A load succeeded: a pending playback-quality reload it satisfied is settled. */
  onLoadSucceeded(): void;
  /** Adds one play to the track in the interface's copy of the library. */
  countPlay(path: string, playedAt: string): void;
}

export interface PendingLoad {
  generation: number;
  session: PlaybackSession;
}

export interface PlayTracksOptions {
  baseTracks?: readonly Track[];
  currentPath?: string;
  paused?: boolean;
  shuffle?: boolean;
}

interface LoadOptions {
  label?: string;
  suppressRecordPath?: string | null;
}

interface PathReport {
  paused?: boolean;
  idle?: boolean;
  position?: number;
  duration?: number;
  playlistPosition?: number | null;
}

const REPEAT_ORDER: Record<RepeatMode, RepeatMode> = { off: 'all', all: 'one', one: 'off' };
const REPEAT_STATUS: Record<RepeatMode, string> = { off: 'Repeat off', all: 'Repeat all', one: 'Repeat one' };
const RESTART_THRESHOLD_SECONDS = 3;

const finiteOr = (value: unknown, fallback: number) =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;
const clampVolume = (value: unknown) => Math.min(Math.max(finiteOr(value, 0), 0), 100);

const sendCommand = (command: PlayerCommand) => {
  switch (command.kind) {
    case 'remove':
      return NativeBridge.removeQueueIndex(command.index);
    case 'append':
      return NativeBridge.appendQueue(command.paths);
    case 'insert':
      return NativeBridge.insertQueueAt(command.paths, command.index);
    case 'move':
      return NativeBridge.moveQueueIndex(command.fromIndex, command.toIndex);
  }
};

export class PlaybackEngine {
  cells: PlayerCells = INITIAL_CELLS;
  /** The latest full session: follows the derived one and is replaced by loads, seeks and transport. */
  session: PlaybackSession | null = null;
  requestGeneration = 0;
  activeRequestId = 0;
  pendingLoad: PendingLoad | null = null;
  haltedAfterFailure = false;
  playerChain: Promise<unknown> = Promise.resolve();
  lastStartFile: { entryId: number; generation: number } | null = null;
  playerPath: string | null = null;
  paused = true;
  idle = true;
  lastCountedPath: string | null = null;
  suppressRecordPath: string | null = null;
  /** A new track whose play is counted once the player moves on from the position it first reported. */
  startingPlay: { path: string; from: number | null } | null = null;

  private derivedCache: { cells: PlayerCells; lookup: ReadonlyMap<string, Track>; value: DerivedPlayback } | null = null;

  constructor(
    readonly context: () => EngineContext,
    private readonly publish: (cells: PlayerCells) => void,
  ) {}

  derived(): DerivedPlayback {
    const { lookup } = this.context();
    const cache = this.derivedCache;
    if (cache && cache.cells === this.cells && cache.lookup === lookup) return cache.value;
    const value = derivePlayback(this.cells, lookup);
    this.derivedCache = { cells: this.cells, lookup, value };
    return value;
  }

  /** Changes drawn cells; the session reference follows the derived session. */
  private update(patch: Partial<PlayerCells>) {
    this.cells = { ...this.cells, ...patch };
    this.session = this.derived().session;
    this.publish(this.cells);
  }

  /** The player has a source, is not paused and not idle. */
  playing() {
    return this.playerPath !== null && !this.paused && !this.idle;
  }

  private status(reason: unknown) {
    this.context().setStatus(errorMessage(reason));
  }

  // ---- The operation chain ----

  /** Runs the operation after every earlier one settled; the caller gets its own outcome. */
  runSerialized<T>(operation: () => Promise<T>): Promise<T> {
    const link = this.playerChain.then(operation);
    this.playerChain = link.catch(() => undefined);
    return link;
  }

  /** Resolves once nothing more was appended to the chain while waiting. */
  async waitForPlayerIdle(): Promise<void> {
    for (;;) {
      const tail = this.playerChain;
      await tail;
      if (tail === this.playerChain) return;
    }
  }

  private clearPending(generation: number) {
    if (this.pendingLoad?.generation === generation) this.pendingLoad = null;
  }

  private async settingsSaved() {
    await this.context().settingsSaveChain().catch(() => undefined);
  }

  // ---- Loading ----

  /** Loads a whole session into the player: true when loaded, false when a newer request won. */
  syncSession(input: Partial<PlaybackSession>, options: LoadOptions = {}): Promise<boolean> {
    const session = normalizeSession(input);
    const generation = ++this.requestGeneration;
    this.pendingLoad = { generation, session };
    return this.runSerialized(async () => {
      await this.settingsSaved();
      if (this.requestGeneration !== generation) {
        this.clearPending(generation);
        return false;
      }
      return this.loadUnder(generation, session, options, () => NativeBridge.syncPlaybackSession(session, generation));
    });
  }

  /** Sends one load or jump under its request number and adopts the session when it stays current. */
  private async loadUnder(
    generation: number,
    session: PlaybackSession,
    options: LoadOptions,
    send: () => Promise<unknown>,
  ): Promise<boolean> {
    const remembered = {
      activeRequestId: this.activeRequestId,
      suppressRecordPath: this.suppressRecordPath,
    };
    this.activeRequestId = generation;
    if (options.suppressRecordPath !== undefined) this.suppressRecordPath = options.suppressRecordPath;
    try {
      await send();
    } catch (reason) {
      await this.unloadPlayer();
      if (this.requestGeneration !== generation) {
        if (this.activeRequestId === generation) Object.assign(this, remembered);
        return false;
      }
      this.activeRequestId = generation;
      this.haltedAfterFailure = true;
      this.parkSession(session, false);
      this.suppressRecordPath = remembered.suppressRecordPath;
      this.clearPending(generation);
      throw reason;
    }
    if (this.requestGeneration !== generation) return false;
    this.clearPending(generation);
    this.haltedAfterFailure = false;
    this.adoptSession(session);
    this.context().onLoadSucceeded();
    if (options.label) this.context().setStatus(options.label);
    return true;
  }

  /** Shows a session as loaded into the player. */
  adoptSession(input: Partial<PlaybackSession>) {
    const session = normalizeSession(input);
    const current = session.queue_paths[session.current_index] ?? null;
    this.playerPath = current;
    this.paused = session.paused;
    this.idle = current === null;
    this.update({
      playerLoaded: current !== null,
      queuePaths: session.queue_paths,
      baseQueuePaths: session.base_queue_paths,
      currentIndex: session.current_index,
      repeatMode: session.repeat_mode,
      shuffleEnabled: session.shuffle_enabled,
      currentPath: current,
      positionSeconds: session.position_seconds,
      durationSeconds: 0,
      isPlaying: this.playing(),
    });
    this.session = session;
  }

  /** Keeps a session as the queue, stopped at position 0. */
  parkSession(input: Partial<PlaybackSession>, loaded: boolean) {
    const session = normalizeSession({ ...input, position_seconds: 0, paused: true });
    this.playerPath = null;
    this.paused = true;
    this.idle = true;
    this.update({
      playerLoaded: loaded && session.queue_paths.length > 0,
      queuePaths: session.queue_paths,
      baseQueuePaths: session.base_queue_paths,
      currentIndex: session.current_index,
      repeatMode: session.repeat_mode,
      shuffleEnabled: session.shuffle_enabled,
      currentPath: null,
      positionSeconds: 0,
      durationSeconds: 0,
      isPlaying: false,
    });
    this.session = session;
  }

  /** Stops the player (ignoring a failure) and forgets that it holds the queue. */
  async unloadPlayer() {
    await NativeBridge.stopPlayback().catch(() => undefined);
    this.markUnloaded();
    this.update({ playerLoaded: false, currentPath: null, positionSeconds: 0, durationSeconds: 0, isPlaying: false });
  }

  /** Marks the player unloaded at once and queues the unload on the chain. */
  unloadSoon(): Promise<void> {
    this.update({ playerLoaded: false });
    return this.runSerialized(() => this.unloadPlayer());
  }

  /** Reloads the queue at its place (from the start and playing after a failure); true when loaded. */
  async reloadQueue(label: string): Promise<boolean> {
    const session = this.session;
    if (!session || session.queue_paths.length === 0) return false;
    const reload = this.haltedAfterFailure ? { ...session, position_seconds: 0, paused: false } : session;
    return this.syncSession(reload, { label });
  }

  private markUnloaded(generation = this.activeRequestId) {
    this.playerPath = null;
    this.paused = true;
    this.idle = true;
    this.lastStartFile = { entryId: -1, generation };
  }

  /**
   * Takes over a session another device shared. A player still holding a track of ours lets go of
   * it first: its reports would otherwise pull that track, index and position back into the queue.
   * A user action issued meanwhile wins.
   */
  takeOverSession(input: Partial<PlaybackSession>): Promise<boolean> {
    const generation = this.requestGeneration;
    const release = this.playerPath !== null || this.cells.playerLoaded;
    if (!release) {
      this.restoreSession(input);
      return Promise.resolve(true);
    }
    return this.runSerialized(async () => {
      await NativeBridge.stopPlayback().catch(() => undefined);
      if (generation !== this.requestGeneration || this.pendingLoad) return false;
      this.markUnloaded();
      this.restoreSession(input);
      return true;
    });
  }

  /** Puts a saved session into the interface, paused, without loading the player. */
  restoreSession(input: Partial<PlaybackSession>) {
    const session = knownSession(normalizeSession(input), this.context().lookup);
    this.playerPath = null;
    this.paused = true;
    this.idle = true;
    this.update({
      queuePaths: session.queue_paths,
      baseQueuePaths: session.base_queue_paths,
      currentIndex: session.current_index,
      repeatMode: session.repeat_mode,
      shuffleEnabled: session.shuffle_enabled,
      positionSeconds: session.position_seconds,
      durationSeconds: 0,
      playerLoaded: false,
      currentPath: null,
      isPlaying: false,
    });
  }

  /** Drops queue entries the library no longer knows. */
  pruneUnknownEntries() {
    const { lookup } = this.context();
    const { queuePaths, baseQueuePaths, currentPath, currentIndex } = this.cells;
    const queue = queuePaths.filter((path) => lookup.has(path));
    const base = baseQueuePaths.filter((path) => lookup.has(path));
    if (queue.length === queuePaths.length && base.length === baseQueuePaths.length) {
      this.session = this.derived().session;
      return;
    }
    const index = clampIndex(currentIndex, queue.length);
    const patch: Partial<PlayerCells> = {
      queuePaths: queue,
      baseQueuePaths: base.length ? base : queue,
      currentIndex: index,
    };
    if (queue.length === 0) Object.assign(patch, { currentPath: null, isPlaying: false });
    else if (currentPath !== null && !queue.includes(currentPath)) patch.currentPath = queue[index];
    this.update(patch);
  }

  // ---- Play actions ----

  private load(session: Partial<PlaybackSession>, options: LoadOptions) {
    return this.syncSession(session, options).catch((reason) => {
      this.status(reason);
      return false;
    });
  }

  playTracks(tracks: readonly Track[], label?: string, options: PlayTracksOptions = {}) {
    if (tracks.length === 0) return Promise.resolve(false);
    const queue = tracks.map((track) => track.path);
    const index = Math.max(options.currentPath === undefined ? 0 : queue.indexOf(options.currentPath), 0);
    return this.load(
      {
        queue_paths: queue,
        base_queue_paths: (options.baseTracks ?? tracks).map((track) => track.path),
        current_index: index,
        position_seconds: 0,
        paused: options.paused ?? false,
        repeat_mode: this.cells.repeatMode,
        shuffle_enabled: options.shuffle ?? false,
      },
      { label: label ?? `Playing ${tracks[index].title}` },
    );
  }

  // ---- Queue edits ----

  /** A queue exists when the pending, current or derived session holds a known track. */
  hasPlayableQueue() {
    const { lookup } = this.context();
    const session = this.pendingLoad?.session ?? this.session ?? this.derived().session;
    return session.queue_paths.some((path) => lookup.has(path));
  }

  private snapshot(): QueueSnapshot {
    const session = knownSession(normalizeSession(this.session ?? this.derived().session), this.context().lookup);
    const queue = session.queue_paths;
    const activePath =
      this.playerPath !== null && queue.includes(this.playerPath) ? this.playerPath : (queue[session.current_index] ?? null);
    return { queue, base: session.base_queue_paths, index: session.current_index, activePath };
  }

  /** Runs an edit on the chain; a failure unloads the player and keeps the queue parked. */
  private runQueueEdit(plan: (snapshot: QueueSnapshot) => QueueEditPlan) {
    const generation = this.requestGeneration;
    return this.runSerialized(async () => {
      const edit = plan(this.snapshot());
      if (edit === null) return;
      if ('refused' in edit) {
        this.context().setStatus(edit.refused);
        return;
      }
      try {
        if (this.cells.playerLoaded) for (const command of edit.commands) await sendCommand(command);
      } catch (reason) {
        await this.unloadPlayer();
        this.haltedAfterFailure = true;
        if (this.requestGeneration === generation) {
          this.activeRequestId = generation;
          this.parkSession(this.session ?? this.derived().session, false);
        }
        throw reason;
      }
      this.applyQueueEdit(edit.queue, edit.base, edit.keepPath);
      this.context().setStatus(edit.status);
    }).catch((reason) => this.status(reason));
  }

  private applyQueueEdit(queueIn: string[], baseIn: string[], keepPath: string | null | undefined) {
    const { lookup } = this.context();
    const queue = queueIn.filter((path) => lookup.has(path));
    const filteredBase = baseIn.filter((path) => lookup.has(path));
    const base = filteredBase.length ? filteredBase : queue;
    const keep = keepPath === undefined ? this.cells.currentPath : keepPath;
    const keptAt = keep === null ? -1 : queue.indexOf(keep);
    const previous = this.session?.current_index ?? this.cells.currentIndex;
    const index = keptAt >= 0 ? keptAt : clampIndex(previous, queue.length);
    const patch: Partial<PlayerCells> = { queuePaths: queue, baseQueuePaths: base, currentIndex: index };
    // The playing entry was removed: nothing is current until the player reports its next source.
    if (keepPath === null) patch.currentPath = null;
    this.update(patch);
    if (this.session) this.session = { ...this.session, queue_paths: queue, base_queue_paths: base, current_index: index };
  }

  /** Adds tracks to the queue, or starts playing them when there is none. */
  insertOrPlay(tracks: readonly Track[], mode: InsertMode, texts: { play: string; refused: string; done: string }) {
    if (!this.hasPlayableQueue()) {
      const distinct = distinctTracks(tracks);
      return this.playTracks(distinct, texts.play, { baseTracks: distinct }).then(() => undefined);
    }
    return this.runQueueEdit((snapshot) => planInsert(snapshot, tracks.map((track) => track.path), mode, texts));
  }

  moveQueueItem = (index: number, step: -1 | 1) => {
    if (!this.derived().availableQueue[index]) return Promise.resolve();
    return this.runQueueEdit((snapshot) => planMove(snapshot, index, step));
  };

  removeQueueItem = (index: number) => {
    const track = this.derived().availableQueue[index];
    if (!track) return Promise.resolve();
    return this.runQueueEdit((snapshot) => planRemove(snapshot, track.path));
  };

  clearUpNext = () => {
    if (!this.hasPlayableQueue()) {
      return this.load(
        {
          queue_paths: [],
          base_queue_paths: [],
          current_index: 0,
          position_seconds: 0,
          paused: true,
          repeat_mode: this.cells.repeatMode,
          shuffle_enabled: this.cells.shuffleEnabled,
        },
        { label: 'Queue cleared' },
      ).then(() => undefined);
    }
    return this.runQueueEdit(planClearUpNext);
  };

  // ---- Transport ----

  /** Pause, resume and seek: skipped once a newer request was issued or after a failure. */
  private runUnderCurrentRequest(send: () => Promise<unknown>, apply: () => void) {
    const generation = this.requestGeneration;
    const current = () => this.requestGeneration === generation && !this.haltedAfterFailure;
    return this.runSerialized(async () => {
      if (!current()) return;
      await send();
      if (current()) apply();
    }).catch((reason) => this.status(reason));
  }

  togglePlayPause = () => {
    const derived = this.derived();
    const { currentPath, currentIndex } = this.cells;
    if (currentPath === null) {
      const track =
        derived.availableQueue[currentIndex] ?? derived.availableQueue[0] ?? this.context().filteredTracks[0] ?? null;
      if (!track) return Promise.resolve();
      if (derived.availableQueue.length === 0) return this.playTracks([track], `Playing ${track.title}`).then(() => undefined);
      const index = derived.availableQueue.indexOf(track);
      // The current entry carries on where it stands (after a restart, where it was left).
      const position = index === currentIndex ? this.cells.positionSeconds : 0;
      return this.playFrom(derived.session, index, track, position).then(() => undefined);
    }
    if (!this.cells.playerLoaded) {
      const track = derived.shownTrack ?? derived.availableQueue[currentIndex] ?? null;
      if (!track) return Promise.resolve();
      return this.playFrom(derived.session, currentIndex, track).then(() => undefined);
    }
    const pause = this.cells.isPlaying;
    return this.runUnderCurrentRequest(
      () => (pause ? NativeBridge.pausePlayback() : NativeBridge.resumePlayback()),
      () => {
        this.paused = pause;
        this.idle = false;
        this.update({ isPlaying: !pause });
        if (this.session) this.session = { ...this.session, paused: pause };
      },
    );
  };

  private playFrom(session: PlaybackSession, index: number, track: Track, position = 0) {
    return this.load({ ...session, current_index: index, position_seconds: position, paused: false }, { label: `Playing ${track.title}` });
  }

  stopPlayback = () => {
    const generation = ++this.requestGeneration;
    this.pendingLoad = null;
    return this.runSerialized(async () => {
      if (this.requestGeneration !== generation) return;
      const remembered = this.activeRequestId;
      this.activeRequestId = generation;
      try {
        await NativeBridge.stopPlayback();
      } catch (reason) {
        await this.unloadPlayer();
        if (this.requestGeneration !== generation) {
          this.activeRequestId = remembered;
          return;
        }
        this.activeRequestId = generation;
        this.haltedAfterFailure = true;
        this.parkSession(this.session ?? this.derived().session, false);
        throw reason;
      }
      this.markUnloaded(generation);
      if (this.requestGeneration !== generation) {
        this.update({ playerLoaded: false });
        return;
      }
      this.haltedAfterFailure = false;
      this.update({ playerLoaded: false, isPlaying: false, currentPath: null, positionSeconds: 0 });
      if (this.session) this.session = { ...this.session, position_seconds: 0, paused: true };
    }).catch((reason) => this.status(reason));
  };

  stepTrack = (delta: -1 | 1) => {
    const derived = this.derived();
    const queue = derived.availableQueue;
    if (queue.length === 0) return Promise.resolve();
    const { currentPath, currentIndex, repeatMode } = this.cells;
    const currentAt = currentPath === null ? -1 : queue.findIndex((track) => track.path === currentPath);
    const present = currentPath === null ? currentIndex : Math.max(currentAt, currentIndex);
    const shown = derived.shownTrack;
    if (delta === -1 && derived.elapsed > RESTART_THRESHOLD_SECONDS && shown) return this.seekTo(0);
    let target = present + delta;
    if (repeatMode === 'all') target = (target + queue.length) % queue.length;
    if (target < 0 || target >= queue.length) {
      if (repeatMode !== 'one' || !shown) return Promise.resolve();
      const restart = this.jumpToQueueIndex(present, `Playing ${shown.title}`);
      return Promise.all([restart, this.seekTo(0)]).then(() => undefined);
    }
    return this.jumpToQueueIndex(target, `Playing ${queue[target].title}`);
  };

  /** Plays an entry of the available queue: a playlist jump when loaded, else a full load. */
  jumpToQueueIndex = (index: number, label: string) => {
    const track = this.derived().availableQueue[index];
    if (!track) return Promise.resolve();
    const session = normalizeSession({
      ...(this.session ?? this.derived().session),
      current_index: index,
      position_seconds: 0,
      paused: false,
    });
    if (!this.cells.playerLoaded) return this.load(session, { label }).then(() => undefined);
    const generation = ++this.requestGeneration;
    this.pendingLoad = { generation, session };
    return this.runSerialized(async () => {
      const loaded = this.cells.playerLoaded;
      if (!loaded) await this.settingsSaved();
      if (this.requestGeneration !== generation) {
        this.clearPending(generation);
        return;
      }
      await this.loadUnder(generation, session, { label }, () =>
        loaded
          ? NativeBridge.playQueueIndex(session.current_index, generation)
          : NativeBridge.syncPlaybackSession(session, generation),
      );
    }).catch((reason) => this.status(reason));
  };

  /** Plays the first queue entry holding the track (the Up Next lists). */
  playQueuedTrack = (track: Track) => {
    const index = this.derived().availableQueue.findIndex((entry) => entry.path === track.path);
    return index < 0 ? Promise.resolve() : this.jumpToQueueIndex(index, `Playing ${track.title}`);
  };

  seekTo = (position: number | null) => {
    const derived = this.derived();
    const target = position === null ? null : Math.min(Math.max(position, 0), derived.sliderMax);
    this.update({ scrubPosition: null });
    if (target === null || !derived.shownTrack || !(derived.duration > 0)) return Promise.resolve();
    return this.runUnderCurrentRequest(
      () => NativeBridge.seekPlayback(target),
      () => {
        this.update({ positionSeconds: target });
        if (this.session) this.session = { ...this.session, position_seconds: target };
      },
    );
  };

  setScrubPosition = (position: number) => this.update({ scrubPosition: position });

  // ---- Repeat and shuffle ----

  cycleRepeat = () => {
    const previous = this.cells.repeatMode;
    const next = REPEAT_ORDER[previous];
    this.update({ repeatMode: next });
    return this.runSerialized(async () => {
      await NativeBridge.setRepeatMode(next);
      if (this.session) this.session = { ...this.session, repeat_mode: next };
      this.context().setStatus(REPEAT_STATUS[next]);
    }).catch((reason) => {
      this.update({ repeatMode: previous });
      this.status(reason);
    });
  };

  toggleShuffle = async () => {
    await this.waitForPlayerIdle();
    const session = knownSession(normalizeSession(this.session ?? this.derived().session), this.context().lookup);
    const { queue_paths: queue, base_queue_paths: base } = session;
    const turnOn = !this.cells.shuffleEnabled;
    if (queue.length === 0 || base.length === 0) {
      this.update({ shuffleEnabled: turnOn });
      return;
    }
    const active =
      this.playerPath !== null && queue.includes(this.playerPath) ? this.playerPath : (queue[session.current_index] ?? null);
    const baseIndex = active === null ? session.current_index : base.indexOf(active);
    const nextQueue = turnOn ? shuffleAfterCurrent(base, baseIndex, this.context().random) : [...base];
    const index = active === null ? session.current_index : Math.max(nextQueue.indexOf(active), 0);
    await this.load(
      { ...session, queue_paths: nextQueue, current_index: index, shuffle_enabled: turnOn },
      { label: turnOn ? 'Shuffle on' : 'Shuffle off', suppressRecordPath: active },
    );
  };

  // ---- Volume, mute and device ----

  /** Shows the change at once and puts the old value back when the player refuses it. */
  private optimistic(patch: Partial<PlayerCells>, send: () => Promise<unknown>) {
    const previous = Object.fromEntries(Object.keys(patch).map((key) => [key, this.cells[key as keyof PlayerCells]]));
    this.update(patch);
    return send().then(
      () => undefined,
      (reason) => {
        this.update(previous);
        this.status(reason);
      },
    );
  }

  setVolume = (value: number) => {
    const volume = clampVolume(value);
    return this.optimistic({ volume }, () => NativeBridge.setPlaybackVolume(volume));
  };

  toggleMute = () => {
    const muted = !this.cells.muted;
    return this.optimistic({ muted }, () => NativeBridge.setPlaybackMuted(muted));
  };

  selectAudioDevice = (name: string) =>
    this.optimistic({ audioDeviceName: name }, () => NativeBridge.setAudioDevice(name));

  // ---- Following the player ----

  handleProperty(payload: unknown) {
    if (!isPayloadObject(payload) || typeof payload.name !== 'string') return;
    const { data } = payload;
    switch (payload.name) {
      case 'path':
        this.handlePlayerPath(typeof data === 'string' ? data : null, {});
        break;
      case 'pause':
        this.paused = data === true;
        this.update({ isPlaying: this.playing() });
        break;
      case 'idle-active':
        this.idle = data === true;
        this.update({ isPlaying: this.playing() });
        break;
      case 'time-pos':
        this.countPlayOnceStarted(typeof data === 'number' ? data : null);
        // Until the player holds our queue its position is not ours: a player just started reports
        // none, and one that let go of a track may still report where it was. A restored queue keeps
        // the position it shows.
        if (this.cells.scrubPosition !== null || !this.cells.playerLoaded) break;
        this.update({ positionSeconds: finiteOr(data, 0) });
        break;
      case 'duration':
        this.update({ durationSeconds: finiteOr(data, 0) });
        break;
      case 'volume':
        this.update({ volume: typeof data === 'number' && !Number.isNaN(data) ? clampVolume(data) : DEFAULT_VOLUME });
        break;
      case 'mute':
        this.update({ muted: data === true });
        break;
      case 'audio-device':
        if (typeof data === 'string' && data !== '') this.update({ audioDeviceName: data });
        break;
      case 'audio-device-list': {
        const devices = normalizeDevices(data);
        if (devices.length) this.update({ audioDevices: devices });
        break;
      }
    }
  }

  handlePlayerPath(playerPath: string | null, report: PathReport) {
    const { settings, offlineTrackByLocalPath } = this.context();
    const path = playerPathToTrackPath(playerPath, settings, offlineTrackByLocalPath);
    this.playerPath = path;
    if (report.paused !== undefined) this.paused = report.paused;
    this.idle = report.idle === true || path === null;
    if (path === null) {
      // A queue the player has not loaded yet (a restored one) keeps the position it shows.
      const positionSeconds = this.cells.playerLoaded ? 0 : this.cells.positionSeconds;
      this.update({ currentPath: null, scrubPosition: null, positionSeconds, durationSeconds: 0, isPlaying: this.playing() });
      return;
    }
    const { queuePaths, currentIndex, durationSeconds } = this.cells;
    const at = report.playlistPosition;
    const index = typeof at === 'number' && at >= 0 && queuePaths[at] === path ? at : queuePaths.indexOf(path);
    const finite = (value: number | undefined) => (typeof value === 'number' && Number.isFinite(value) ? Math.max(value, 0) : null);
    this.update({
      currentPath: path,
      playerLoaded: true,
      currentIndex: index >= 0 ? index : currentIndex,
      scrubPosition: null,
      positionSeconds: finite(report.position) ?? 0,
      durationSeconds: finite(report.duration) ?? durationSeconds,
      isPlaying: this.playing(),
    });
    this.notePlay(path, finite(report.position));
  }

  /**
   * One play per change of track; a reload of the same track is not a new play. The play is counted only
   * once the player has started the file: a file it cannot decode is reported as the current path too,
   * and is then given up without ever moving on from its first position.
   */
  private notePlay(path: string, position: number | null) {
    if (path === this.suppressRecordPath) {
      this.suppressRecordPath = null;
      this.lastCountedPath = path;
      this.startingPlay = null;
      return;
    }
    if (path === this.lastCountedPath) return this.countPlayOnceStarted(position);
    this.lastCountedPath = path;
    this.startingPlay = { path, from: position };
  }

  private countPlayOnceStarted(position: number | null) {
    const starting = this.startingPlay;
    if (!starting || starting.path !== this.playerPath || position === null || !Number.isFinite(position)) return;
    if (starting.from === null) {
      this.startingPlay = { path: starting.path, from: position };
      return;
    }
    if (this.paused || position <= starting.from) return;
    this.startingPlay = null;
    this.context().countPlay(starting.path, new Date().toISOString());
    NativeBridge.recordPlay(starting.path).catch(() => undefined);
  }

  applyPlaybackState(state: PlaybackState) {
    this.applyMixerState(state);
    this.handlePlayerPath(state.path, {
      paused: state.paused,
      idle: state.idle,
      position: state.position_seconds,
      duration: state.duration_seconds,
      playlistPosition: state.playlist_position,
    });
  }

  /** Volume, mute and devices only: all the first read at start takes over. */
  applyMixerState(state: PlaybackState) {
    this.update({
      volume: clampVolume(state.volume),
      muted: state.muted,
      audioDeviceName: state.audio_device || SYSTEM_DEFAULT_DEVICE.name,
      audioDevices: state.audio_devices?.length ? state.audio_devices : [SYSTEM_DEFAULT_DEVICE],
    });
  }

  handlePlaybackEvent(payload: unknown) {
    if (!isPayloadObject(payload)) return;
    const data = isPayloadObject(payload.data) ? payload.data : {};
    if (payload.name === 'start-file') {
      if (typeof data.playlist_entry_id === 'number') {
        this.lastStartFile = { entryId: data.playlist_entry_id, generation: this.activeRequestId };
      }
      return;
    }
    if (payload.name !== 'end-file' || data.reason !== 'error' || payload.containment_confirmed !== true) return;
    if (this.isStaleFailure(data)) return;
    this.stopAfterFailure(payload, data);
  }

  private isStaleFailure(data: Record<string, unknown>) {
    const requestId = data.playback_request_id;
    if (typeof requestId === 'number') {
      if (requestId !== this.activeRequestId) return true;
    } else if (this.lastStartFile) {
      const entryId = data.playlist_entry_id;
      if (this.lastStartFile.generation !== this.activeRequestId) return true;
      if (typeof entryId === 'number' && entryId !== this.lastStartFile.entryId) return true;
    }
    // A newer request has been issued and not yet started.
    return this.activeRequestId !== this.requestGeneration;
  }

  /** Stops the queue at the failed entry instead of letting the player skip through the rest. */
  private stopAfterFailure(payload: Record<string, unknown>, data: Record<string, unknown>) {
    const context = this.context();
    const { queuePaths } = this.cells;
    const reportedAt = payload.playlist_position;
    let failedAt = typeof reportedAt === 'number' && reportedAt >= 0 ? reportedAt : null;
    const mapped = playerPathToTrackPath(
      typeof payload.path === 'string' ? payload.path : null,
      context.settings,
      context.offlineTrackByLocalPath,
    );
    const failedPath = mapped ?? (failedAt === null ? null : (queuePaths[failedAt] ?? null));
    if (failedAt === null && failedPath !== null && queuePaths.includes(failedPath)) failedAt = queuePaths.indexOf(failedPath);

    const text = (value: unknown) => (typeof value === 'string' && value !== '' ? value : null);
    const reason = (text(data.error) ?? text(data.file_error) ?? 'the audio source could not be opened')
      .replace(/[_-]+/g, ' ')
      .trim();

    const wasPending = this.pendingLoad !== null;
    const wasHalted = this.haltedAfterFailure;
    const wasLoaded = this.cells.playerLoaded;
    const source = this.pendingLoad?.session ?? this.session;
    const kept = source
      ? normalizeSession({
          ...source,
          current_index: failedAt !== null && failedAt < source.queue_paths.length ? failedAt : source.current_index,
          position_seconds: 0,
          paused: true,
        })
      : null;

    this.requestGeneration += 1;
    this.activeRequestId = this.requestGeneration;
    this.pendingLoad = null;
    this.haltedAfterFailure = true;
    this.playerPath = null;
    this.paused = true;
    this.idle = true;
    const stopped: Partial<PlayerCells> = { currentPath: null, positionSeconds: 0, isPlaying: false };
    if (kept) {
      this.update({
        ...stopped,
        queuePaths: kept.queue_paths,
        baseQueuePaths: kept.base_queue_paths,
        currentIndex: kept.current_index,
        repeatMode: kept.repeat_mode,
        shuffleEnabled: kept.shuffle_enabled,
        playerLoaded: kept.queue_paths.length > 0 && (wasPending || !wasHalted || wasLoaded),
      });
      this.session = kept;
    } else {
      const inQueue = failedAt !== null && failedAt < queuePaths.length;
      this.update({ ...stopped, ...(inQueue ? { currentIndex: failedAt! } : {}) });
    }

    const title = failedPath === null ? undefined : context.lookup.get(failedPath)?.title;
    const prefix = `Playback failed${title ? ` · ${title}` : ''}`;
    const toastId = context.showToast(
      `${prefix} · ${reason}. Queue stopped to prevent the rest of the album from being skipped.`,
      'error',
      true,
      'playback',
    );
    if (failedPath?.startsWith(SERVER_TRACK_PREFIX) && context.settings?.library_source === 'tessan_backend') {
      const generation = this.requestGeneration;
      const settingsGeneration = context.backendSettingsGeneration();
      NativeBridge.diagnoseBackendPlaybackFailure(failedPath).then(
        (diagnosis) => {
          const detail = diagnosis?.trim().replace(/\.+$/, '');
          if (!detail || generation !== this.requestGeneration) return;
          if (settingsGeneration !== this.context().backendSettingsGeneration()) return;
          this.context().replaceToastMessage(toastId, `${prefix} · ${detail}.`);
        },
        () => undefined,
      );
    }
  }
}
