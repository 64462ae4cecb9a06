// Values derived from a track record, kept with it: tracks are never changed in place (a change replaces
// the record), so a value stays right for as long as its record lives. All of a record's values share one
// entry in one side table, as every new entry in a weak table costs far more than reading one.
import type { Track } from '../types';

const derivedByTrack = new WeakMap<Track, Record<symbol, unknown>>();

/** `derive`, worked out once per track record. */
export function perTrack<T>(derive: (track: Track) => T): (track: Track) => T {
  const slot = Symbol();
  return (track) => {
    let kept = derivedByTrack.get(track);
    if (kept === undefined) {
      kept = {};
      derivedByTrack.set(track, kept);
    }
    return (slot in kept ? kept[slot] : (kept[slot] = derive(track))) as T;
  };
}
