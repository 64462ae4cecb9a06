// Whether the drawn library is the one the settings call for. A replacement may be under way (a switch
// to the offline library, a reload after the server's library changed, a switch of source), or the
// drawn library may stand in for a server library that could not be loaded.
import type { AppBootstrapState } from '../types';
import { usesBackend } from './backendSettings';

export type Replacement = 'offline' | 'reload' | 'source';

export const libraryVersionOf = (change: { version?: unknown } | null | undefined) =>
  typeof change?.version === 'number' ? change.version : null;

export class DrawnLibrary {
  /** Replacements under way, each with the number of holders (a source switch holds one around its load). */
  private readonly running = new Map<Replacement, number>();
  private standIn = false;
  private version: number | null = null;

  isReplacing(kind: Replacement) {
    return this.running.has(kind);
  }

  /** A replacement is under way, or the drawn library stands in for the server's. */
  beingReplaced() {
    return this.running.size > 0 || this.standIn;
  }

  /** Marks the replacement under way until the returned function is called (once). */
  begin(kind: Replacement): () => void {
    this.running.set(kind, (this.running.get(kind) ?? 0) + 1);
    let ended = false;
    return () => {
      if (ended) return;
      ended = true;
      const holders = (this.running.get(kind) ?? 1) - 1;
      if (holders > 0) this.running.set(kind, holders);
      else this.running.delete(kind);
    };
  }

  /** Marks the replacement under way while the work runs. */
  async replace<T>(kind: Replacement, work: () => Promise<T>): Promise<T> {
    const end = this.begin(kind);
    try {
      return await work();
    } finally {
      end();
    }
  }

  /** The drawn library is not the server's: it failed to load, or it has no address yet. */
  get isStandIn() {
    return this.standIn;
  }

  markStandIn() {
    this.standIn = true;
  }

  /** A state the native side answered is drawn now. */
  took({ bootstrap, offline_mode: offline, startup_notice: notice }: AppBootstrapState) {
    const version = libraryVersionOf(bootstrap.library_change);
    if (version !== null) this.version = version;
    else if (!usesBackend(bootstrap.settings)) this.version = null;
    // Only the state answered for a failed load carries a notice outside offline mode.
    this.standIn = usesBackend(bootstrap.settings) && !offline && Boolean(notice);
  }

  /** The server reports a library version newer than the one drawn. */
  isOlderThan(version: number | null) {
    return version !== null && (this.version === null || this.version < version);
  }

  noteVersion(version: number | null) {
    if (version !== null) this.version = version;
  }
}
