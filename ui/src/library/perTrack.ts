// Values derived from a track record, kept with it: tracks are never changed in place (a change replaces
// the record), so a value stays right for as long as its record lives. All of a record's values share one
// object, kept on the record under a hidden key: not enumerable, so it is never copied into a new record,
// written out or compared. (A weak table did the same job, but in the web view each new entry costs about
// ten times as much: a second on a large library's every load.)
import type { Track } from '../types';

const DERIVED = Symbol('derived values');

type Derived = Record<symbol, unknown>;

function derivedOf(track: Track): Derived {
  const kept = (track as { [DERIVED]?: Derived })[DERIVED];
  if (kept !== undefined) return kept;
  const created: Derived = {};
  // A frozen record keeps nothing: its values are worked out at each call.
  if (Object.isExtensible(track)) Object.defineProperty(track, DERIVED, { value: created });
  return created;
}

export interface PerTrack<T> {
  (track: Track): T;
  /** Keeps `value` as the track's, for a caller that knows it without working it out. */
  keep(track: Track, value: T): void;
}

/** `derive`, worked out once per track record. */
export function perTrack<T>(derive: (track: Track) => T): PerTrack<T> {
  const slot = Symbol();
  const valueOf = (track: Track) => {
    const kept = derivedOf(track);
    return (slot in kept ? kept[slot] : (kept[slot] = derive(track))) as T;
  };
  return Object.assign(valueOf, {
    keep(track: Track, value: T) {
      derivedOf(track)[slot] = value;
    },
  });
}
