// Counts plays: one per change of track, and only once the player has moved on from the position it
// first reported. A file the player cannot decode is reported as the current source too, and is then
// given up without ever moving on; a reload of the same track is not a new play.
export class PlayCounter {
  private lastCounted: string | null = null;
  private suppressedPath: string | null = null;
  private starting: { path: string; from: number | null } | null = null;

  /** The track whose next report is not a new play (a reload in place, as a shuffle toggle makes). */
  get suppressed() {
    return this.suppressedPath;
  }

  suppress(path: string | null) {
    this.suppressedPath = path;
  }

  /** The player reports the track as its source; returns the track whose play now counts, if any. */
  noteTrack(path: string, position: number | null, paused: boolean): string | null {
    if (path === this.suppressedPath) {
      this.suppressedPath = null;
      this.lastCounted = path;
      this.starting = null;
      return null;
    }
    if (path === this.lastCounted) return this.notePosition(path, position, paused);
    this.lastCounted = path;
    this.starting = { path, from: position };
    return null;
  }

  /** The player on `playerPath` reports a position; returns the track whose play now counts, if any. */
  notePosition(playerPath: string | null, position: number | null, paused: boolean): string | null {
    const starting = this.starting;
    if (!starting || starting.path !== playerPath || position === null || !Number.isFinite(position)) return null;
    if (starting.from === null) {
      this.starting = { path: starting.path, from: position };
      return null;
    }
    if (paused || position <= starting.from) return null;
    this.starting = null;
    return starting.path;
  }
}
