// The playback request numbers. Every load, jump and stop is issued under a new number; the player
// reports failures under the number of the request that started the failing entry, which tells a
// failure of current activity from a stale one.
import type { PlaybackSession } from '../types';

export interface PendingLoad {
  generation: number;
  session: PlaybackSession;
}

/** What an end-of-file failure says about the request and entry it belongs to. */
export interface FailureTag {
  playback_request_id?: unknown;
  playlist_entry_id?: unknown;
}

export class PlaybackRequests {
  private issued = 0;
  private active = 0;
  private pendingLoad: PendingLoad | null = null;
  private halted = false;
  private lastStartFile: { entryId: number; generation: number } | null = null;

  /** The number of the newest request; 0 before the first. */
  get latest() {
    return this.issued;
  }

  /** The request whose player activity is current. */
  get activeId() {
    return this.active;
  }

  /** The load issued and not yet settled, with the session it loads. */
  get pending(): PendingLoad | null {
    return this.pendingLoad;
  }

  /** The queue stopped at an entry the player could not play, or a load failed; cleared by the next good load. */
  get haltedAfterFailure() {
    return this.halted;
  }

  /** Issues a new request; a load names the session it is loading, any other request drops a pending load. */
  issue(loading: PlaybackSession | null = null): number {
    this.issued += 1;
    this.pendingLoad = loading && { generation: this.issued, session: loading };
    return this.issued;
  }

  isLatest(generation: number) {
    return generation === this.issued;
  }

  activate(generation: number) {
    this.active = generation;
  }

  /** The request settled: its load is no longer pending. */
  settle(generation: number) {
    if (this.pendingLoad?.generation === generation) this.pendingLoad = null;
  }

  setHalted(halted: boolean) {
    this.halted = halted;
  }

  /** The player started an entry under the active request. */
  noteStartFile(entryId: number) {
    this.lastStartFile = { entryId, generation: this.active };
  }

  /** The player holds nothing: no entry id of an earlier start can match a failure. */
  noteUnloaded(generation = this.active) {
    this.lastStartFile = { entryId: -1, generation };
  }

  /** Playback stopped after a failure: a new current request that no earlier report belongs to. */
  haltAfterFailure(): number {
    this.issued += 1;
    this.active = this.issued;
    this.pendingLoad = null;
    this.halted = true;
    return this.issued;
  }

  /** A failure that belongs to an older request, or arrives while a newer one has not started yet. */
  isStale(failure: FailureTag) {
    const requestId = failure.playback_request_id;
    if (typeof requestId === 'number') {
      if (requestId !== this.active) return true;
    } else if (this.lastStartFile) {
      const entryId = failure.playlist_entry_id;
      if (this.lastStartFile.generation !== this.active) return true;
      if (typeof entryId === 'number' && entryId !== this.lastStartFile.entryId) return true;
    }
    return this.active !== this.issued;
  }
}
