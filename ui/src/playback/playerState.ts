// What the player holds and what the interface draws of it: the drawn cells (published on every
// change), the latest full session, and the player's own source, pause and idle flags.
import type { PlaybackSession, Track } from '../types';
import { INITIAL_CELLS, derivePlayback, type DerivedPlayback, type PlayerCells } from './derive';
import { knownSession, normalizeSession } from './session';

interface PlayerFlags {
  /** The track the player has as its source, or null. */
  path: string | null;
  paused: boolean;
  idle: boolean;
}

const UNLOADED: PlayerFlags = { path: null, paused: true, idle: true };

export const queueCells = (session: PlaybackSession) => ({
  queuePaths: session.queue_paths,
  baseQueuePaths: session.base_queue_paths,
  currentIndex: session.current_index,
  repeatMode: session.repeat_mode,
  shuffleEnabled: session.shuffle_enabled,
});

export class PlayerState {
  private drawn: PlayerCells = INITIAL_CELLS;
  private full: PlaybackSession | null = null;
  private flags: PlayerFlags = UNLOADED;
  private derivedCache: { cells: PlayerCells; lookup: ReadonlyMap<string, Track>; value: DerivedPlayback } | null = null;

  constructor(
    private readonly lookup: () => ReadonlyMap<string, Track>,
    private readonly publish: (cells: PlayerCells) => void,
  ) {}

  get cells(): PlayerCells {
    return this.drawn;
  }

  /** The latest full session: follows the derived one and is replaced by loads, seeks and transport. */
  get session(): PlaybackSession | null {
    return this.full;
  }

  get player(): Readonly<PlayerFlags> {
    return this.flags;
  }

  /** The player has a source, is not paused and not idle. */
  playing() {
    return this.flags.path !== null && !this.flags.paused && !this.flags.idle;
  }

  derived(): DerivedPlayback {
    const lookup = this.lookup();
    const cache = this.derivedCache;
    if (cache && cache.cells === this.drawn && cache.lookup === lookup) return cache.value;
    const value = derivePlayback(this.drawn, lookup);
    this.derivedCache = { cells: this.drawn, lookup, value };
    return value;
  }

  /** The session edits start from: the full one, else the derived one. */
  currentSession(): PlaybackSession {
    return this.full ?? this.derived().session;
  }

  /** The current session without entries the library no longer knows. */
  knownSession(): PlaybackSession {
    return knownSession(normalizeSession(this.currentSession()), this.lookup());
  }

  /** Changes drawn cells; the session follows the derived session. */
  update(patch: Partial<PlayerCells>) {
    this.drawn = { ...this.drawn, ...patch };
    this.full = this.derived().session;
    this.publish(this.drawn);
  }

  /** Takes the derived session as the full one without drawing anything. */
  followDerived() {
    this.full = this.derived().session;
  }

  setSession(session: PlaybackSession) {
    this.full = session;
  }

  /** Changes fields of the full session, when there is one. */
  patchSession(patch: Partial<PlaybackSession>) {
    if (this.full) this.full = { ...this.full, ...patch };
  }

  setPlayer(patch: Partial<PlayerFlags>) {
    this.flags = { ...this.flags, ...patch };
  }

  /** The player holds nothing. */
  unloadPlayer() {
    this.flags = UNLOADED;
  }

  /** Shows a session as loaded into the player. */
  adopt(input: Partial<PlaybackSession>) {
    const session = normalizeSession(input);
    const current = session.queue_paths[session.current_index] ?? null;
    this.flags = { path: current, paused: session.paused, idle: current === null };
    this.update({
      ...queueCells(session),
      playerLoaded: current !== null,
      currentPath: current,
      positionSeconds: session.position_seconds,
      durationSeconds: 0,
      isPlaying: this.playing(),
    });
    this.full = session;
  }

  /** Keeps a session as the queue, stopped at position 0. */
  park(input: Partial<PlaybackSession>, loaded: boolean) {
    const session = normalizeSession({ ...input, position_seconds: 0, paused: true });
    this.flags = UNLOADED;
    this.update({
      ...queueCells(session),
      playerLoaded: loaded && session.queue_paths.length > 0,
      currentPath: null,
      positionSeconds: 0,
      durationSeconds: 0,
      isPlaying: false,
    });
    this.full = session;
  }

  /** Puts a saved session into the interface, paused, without loading the player. */
  restore(input: Partial<PlaybackSession>) {
    const session = knownSession(normalizeSession(input), this.lookup());
    this.flags = UNLOADED;
    this.update({
      ...queueCells(session),
      positionSeconds: session.position_seconds,
      durationSeconds: 0,
      playerLoaded: false,
      currentPath: null,
      isPlaying: false,
    });
  }
}
