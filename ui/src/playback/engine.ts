// The playback controller: owns the play queue and drives the external player. Its parts: the chain
// that runs player operations in order (serialChain), the request numbers that tell current activity
// from stale (requests), the drawn and held state (playerState), the mixer, play counting and the
// following of the player's reports (playerReports). This class issues the loads, queue edits and
// transport commands.
import { NativeBridge } from '../bridge/nativeBridge';
import { errorMessage, ignoringFailure, whenSettled } from '../bridge/errors';
import type { PlaybackSession, RepeatMode, Track } from '../types';
import type { DerivedPlayback, PlayerCells } from './derive';
import type { EngineContext } from './engineContext';
import { Mixer } from './mixer';
import { PlayCounter } from './playCounter';
import { PlayerReports } from './playerReports';
import { PlayerState } from './playerState';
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
import { PlaybackRequests } from './requests';
import { SerialChain } from './serialChain';
import { clampIndex, distinctTracks, normalizeSession, shuffleAfterCurrent } from './session';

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

const REPEAT_ORDER: Record<RepeatMode, RepeatMode> = { off: 'all', all: 'one', one: 'off' };
const REPEAT_STATUS: Record<RepeatMode, string> = { off: 'Repeat off', all: 'Repeat all', one: 'Repeat one' };
const RESTART_THRESHOLD_SECONDS = 3;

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
  readonly chain = new SerialChain();
  readonly requests = new PlaybackRequests();
  readonly state: PlayerState;
  readonly mixer: Mixer;
  private readonly plays = new PlayCounter();
  readonly reports: PlayerReports;

  constructor(
    readonly context: () => EngineContext,
    publish: (cells: PlayerCells) => void,
  ) {
    this.state = new PlayerState(() => this.context().lookup, publish);
    this.mixer = new Mixer(this.state, (reason) => this.status(reason));
    this.reports = new PlayerReports(context, this.state, this.requests, this.mixer, this.plays);
  }

  get cells(): PlayerCells {
    return this.state.cells;
  }

  derived(): DerivedPlayback {
    return this.state.derived();
  }

  /** The player has a source, is not paused and not idle. */
  playing() {
    return this.state.playing();
  }

  private status(reason: unknown) {
    this.context().setStatus(errorMessage(reason));
  }

  private async settingsSaved() {
    // Each save reports its own failure.
    await whenSettled(this.context().settingsSaveChain());
  }

  // ---- Loading ----

  /** Loads a whole session into the player: true when loaded, false when a newer request won. */
  syncSession(input: Partial<PlaybackSession>, options: LoadOptions = {}): Promise<boolean> {
    const session = normalizeSession(input);
    const generation = this.requests.issue(session);
    return this.chain.run(async () => {
      await this.settingsSaved();
      if (!this.requests.isLatest(generation)) {
        this.requests.settle(generation);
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
    const remembered = { active: this.requests.activeId, suppressed: this.plays.suppressed };
    this.requests.activate(generation);
    if (options.suppressRecordPath !== undefined) this.plays.suppress(options.suppressRecordPath);
    try {
      await send();
    } catch (reason) {
      await this.unloadPlayer();
      if (!this.requests.isLatest(generation)) {
        if (this.requests.activeId === generation) {
          this.requests.activate(remembered.active);
          this.plays.suppress(remembered.suppressed);
        }
        return false;
      }
      this.requests.activate(generation);
      this.requests.setHalted(true);
      this.state.park(session, false);
      this.plays.suppress(remembered.suppressed);
      this.requests.settle(generation);
      throw reason;
    }
    if (!this.requests.isLatest(generation)) return false;
    this.requests.settle(generation);
    this.requests.setHalted(false);
    this.state.adopt(session);
    this.context().onLoadSucceeded();
    if (options.label) this.context().setStatus(options.label);
    return true;
  }

  /** Stops the player (ignoring a failure) and forgets that it holds the queue. */
  async unloadPlayer() {
    await ignoringFailure(NativeBridge.stopPlayback(), 'a player that cannot stop is replaced when the next track loads');
    this.markUnloaded();
    this.state.update({ playerLoaded: false, currentPath: null, positionSeconds: 0, durationSeconds: 0, isPlaying: false });
  }

  /** Marks the player unloaded at once and queues the unload on the chain. */
  unloadSoon(): Promise<void> {
    this.state.update({ playerLoaded: false });
    return this.chain.run(() => this.unloadPlayer());
  }

  /** Reloads the queue at its place (from the start and playing after a failure); true when loaded. */
  async reloadQueue(label: string): Promise<boolean> {
    const session = this.state.session;
    if (!session || session.queue_paths.length === 0) return false;
    const reload = this.requests.haltedAfterFailure ? { ...session, position_seconds: 0, paused: false } : session;
    return this.syncSession(reload, { label });
  }

  private markUnloaded(generation = this.requests.activeId) {
    this.state.unloadPlayer();
    this.requests.noteUnloaded(generation);
  }

  /**
   * Takes over a session another device shared. A player still holding a track of ours lets go of
   * it first: its reports would otherwise pull that track, index and position back into the queue.
   * A user action issued meanwhile wins.
   */
  takeOverSession(input: Partial<PlaybackSession>): Promise<boolean> {
    const generation = this.requests.latest;
    const release = this.state.player.path !== null || this.cells.playerLoaded;
    if (!release) {
      this.restoreSession(input);
      return Promise.resolve(true);
    }
    return this.chain.run(async () => {
      await ignoringFailure(NativeBridge.stopPlayback(), 'a player that cannot stop is replaced when the next track loads');
      if (!this.requests.isLatest(generation) || this.requests.pending) return false;
      this.markUnloaded();
      this.restoreSession(input);
      return true;
    });
  }

  /** Puts a saved session into the interface, paused, without loading the player. */
  restoreSession(input: Partial<PlaybackSession>) {
    this.state.restore(input);
  }

  /** Drops queue entries the library no longer knows. */
  pruneUnknownEntries() {
    const { lookup } = this.context();
    const { queuePaths, baseQueuePaths, currentPath, currentIndex } = this.cells;
    const queue = queuePaths.filter((path) => lookup.has(path));
    const base = baseQueuePaths.filter((path) => lookup.has(path));
    if (queue.length === queuePaths.length && base.length === baseQueuePaths.length) {
      this.state.followDerived();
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
    this.state.update(patch);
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
    const session = this.requests.pending?.session ?? this.state.currentSession();
    return session.queue_paths.some((path) => lookup.has(path));
  }

  /** The entry the player is on, else the current entry of the queue. */
  private activePath(queue: readonly string[], index: number) {
    const { path } = this.state.player;
    return path !== null && queue.includes(path) ? path : (queue[index] ?? null);
  }

  private snapshot(): QueueSnapshot {
    const session = this.state.knownSession();
    const queue = session.queue_paths;
    return {
      queue,
      base: session.base_queue_paths,
      index: session.current_index,
      activePath: this.activePath(queue, session.current_index),
    };
  }

  /** Runs an edit on the chain; a failure unloads the player and keeps the queue parked. */
  private runQueueEdit(plan: (snapshot: QueueSnapshot) => QueueEditPlan) {
    const generation = this.requests.latest;
    return this.chain
      .run(async () => {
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
          this.requests.setHalted(true);
          if (this.requests.isLatest(generation)) {
            this.requests.activate(generation);
            this.state.park(this.state.currentSession(), false);
          }
          throw reason;
        }
        this.applyQueueEdit(edit.queue, edit.base, edit.keepPath);
        this.context().setStatus(edit.status);
      })
      .catch((reason) => this.status(reason));
  }

  private applyQueueEdit(queueIn: string[], baseIn: string[], keepPath: string | null | undefined) {
    const { lookup } = this.context();
    const queue = queueIn.filter((path) => lookup.has(path));
    const filteredBase = baseIn.filter((path) => lookup.has(path));
    const base = filteredBase.length ? filteredBase : queue;
    const keep = keepPath === undefined ? this.cells.currentPath : keepPath;
    const keptAt = keep === null ? -1 : queue.indexOf(keep);
    const previous = this.state.session?.current_index ?? this.cells.currentIndex;
    const index = keptAt >= 0 ? keptAt : clampIndex(previous, queue.length);
    const patch: Partial<PlayerCells> = { queuePaths: queue, baseQueuePaths: base, currentIndex: index };
    // The playing entry was removed: nothing is current until the player reports its next source.
    if (keepPath === null) patch.currentPath = null;
    this.state.update(patch);
    this.state.patchSession({ queue_paths: queue, base_queue_paths: base, current_index: index });
  }

  /** Adds tracks to the queue, or starts playing them when there is none. */
  insertOrPlay(tracks: readonly Track[], mode: InsertMode, texts: { play: string; refused: string; done: string }) {
    if (!this.hasPlayableQueue()) {
      const distinct = distinctTracks(tracks);
      return this.playTracks(distinct, texts.play, { baseTracks: distinct }).then(() => undefined);
    }
    return this.runQueueEdit((snapshot) =>
      planInsert(
        snapshot,
        tracks.map((track) => track.path),
        mode,
        texts,
      ),
    );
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
    const generation = this.requests.latest;
    const current = () => this.requests.isLatest(generation) && !this.requests.haltedAfterFailure;
    return this.chain
      .run(async () => {
        if (!current()) return;
        await send();
        if (current()) apply();
      })
      .catch((reason) => this.status(reason));
  }

  togglePlayPause = () => {
    const derived = this.derived();
    const { currentPath, currentIndex } = this.cells;
    if (currentPath === null) {
      const track = derived.availableQueue[currentIndex] ?? derived.availableQueue[0] ?? this.context().filteredTracks[0] ?? null;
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
        this.state.setPlayer({ paused: pause, idle: false });
        this.state.update({ isPlaying: !pause });
        this.state.patchSession({ paused: pause });
      },
    );
  };

  private playFrom(session: PlaybackSession, index: number, track: Track, position = 0) {
    return this.load({ ...session, current_index: index, position_seconds: position, paused: false }, { label: `Playing ${track.title}` });
  }

  stopPlayback = () => {
    const generation = this.requests.issue();
    return this.chain
      .run(async () => {
        if (!this.requests.isLatest(generation)) return;
        const remembered = this.requests.activeId;
        this.requests.activate(generation);
        try {
          await NativeBridge.stopPlayback();
        } catch (reason) {
          await this.unloadPlayer();
          if (!this.requests.isLatest(generation)) {
            this.requests.activate(remembered);
            return;
          }
          this.requests.activate(generation);
          this.requests.setHalted(true);
          this.state.park(this.state.currentSession(), false);
          throw reason;
        }
        this.markUnloaded(generation);
        if (!this.requests.isLatest(generation)) {
          this.state.update({ playerLoaded: false });
          return;
        }
        this.requests.setHalted(false);
        this.state.update({ playerLoaded: false, isPlaying: false, currentPath: null, positionSeconds: 0 });
        this.state.patchSession({ position_seconds: 0, paused: true });
      })
      .catch((reason) => this.status(reason));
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
    const session = normalizeSession({ ...this.state.currentSession(), current_index: index, position_seconds: 0, paused: false });
    if (!this.cells.playerLoaded) return this.load(session, { label }).then(() => undefined);
    const generation = this.requests.issue(session);
    return this.chain
      .run(async () => {
        const loaded = this.cells.playerLoaded;
        if (!loaded) await this.settingsSaved();
        if (!this.requests.isLatest(generation)) {
          this.requests.settle(generation);
          return;
        }
        await this.loadUnder(generation, session, { label }, () =>
          loaded ? NativeBridge.playQueueIndex(session.current_index, generation) : NativeBridge.syncPlaybackSession(session, generation),
        );
      })
      .catch((reason) => this.status(reason));
  };

  /** Plays the first queue entry holding the track (the Up Next lists). */
  playQueuedTrack = (track: Track) => {
    const index = this.derived().availableQueue.findIndex((entry) => entry.path === track.path);
    return index < 0 ? Promise.resolve() : this.jumpToQueueIndex(index, `Playing ${track.title}`);
  };

  seekTo = (position: number | null) => {
    const derived = this.derived();
    const target = position === null ? null : Math.min(Math.max(position, 0), derived.sliderMax);
    this.state.update({ scrubPosition: null });
    if (target === null || !derived.shownTrack || !(derived.duration > 0)) return Promise.resolve();
    return this.runUnderCurrentRequest(
      () => NativeBridge.seekPlayback(target),
      () => {
        this.state.update({ positionSeconds: target });
        this.state.patchSession({ position_seconds: target });
      },
    );
  };

  setScrubPosition = (position: number) => this.state.update({ scrubPosition: position });

  // ---- Repeat and shuffle ----

  cycleRepeat = () => {
    const previous = this.cells.repeatMode;
    const next = REPEAT_ORDER[previous];
    this.state.update({ repeatMode: next });
    return this.chain
      .run(async () => {
        await NativeBridge.setRepeatMode(next);
        this.state.patchSession({ repeat_mode: next });
        this.context().setStatus(REPEAT_STATUS[next]);
      })
      .catch((reason) => {
        this.state.update({ repeatMode: previous });
        this.status(reason);
      });
  };

  toggleShuffle = async () => {
    await this.chain.idle();
    const session = this.state.knownSession();
    const { queue_paths: queue, base_queue_paths: base } = session;
    const turnOn = !this.cells.shuffleEnabled;
    if (queue.length === 0 || base.length === 0) {
      this.state.update({ shuffleEnabled: turnOn });
      return;
    }
    const active = this.activePath(queue, session.current_index);
    const baseIndex = active === null ? session.current_index : base.indexOf(active);
    const nextQueue = turnOn ? shuffleAfterCurrent(base, baseIndex, this.context().random) : [...base];
    const index = active === null ? session.current_index : Math.max(nextQueue.indexOf(active), 0);
    await this.load(
      { ...session, queue_paths: nextQueue, current_index: index, shuffle_enabled: turnOn },
      { label: turnOn ? 'Shuffle on' : 'Shuffle off', suppressRecordPath: active },
    );
  };
}
