// The store's current record of a track, by its path, for rows that each draw one track. An edit's answer
// keeps every record it did not change in its place (a favourite or a rating patches a few): the lookup
// follows such a list by the records that differ from the last one, on top of the path index of the last
// list that came changed throughout, so an edit costs a pass over the list and not a new index of it.
import { useContext, useSyncExternalStore } from 'react';
import { keptPathIndex } from '../library/libraryIndex';
import type { Track } from '../types';
import { AppStoreContext, type AppState } from './appStore';

interface Lookup {
  tracks: readonly Track[];
  whole: ReadonlyMap<string, Track>;
  /** The records that replaced those of `whole` since, by path. */
  replaced: Map<string, Track>;
}

/** Past this many replaced records the lookup starts over from the list's own index. */
const MOST_REPLACED = 4096;

let lookup: Lookup | null = null;

/** `tracks` as `previous` with records replaced in place, or null when it differs otherwise. */
function followed(previous: Lookup, tracks: readonly Track[]): Lookup | null {
  const before = previous.tracks;
  if (before.length !== tracks.length) return null;
  const replaced = new Map(previous.replaced);
  for (let i = 0; i < tracks.length; i += 1) {
    const record = tracks[i];
    if (record === before[i]) continue;
    if (record.path !== before[i].path || replaced.size >= MOST_REPLACED) return null;
    replaced.set(record.path, record);
  }
  return { tracks, whole: previous.whole, replaced };
}

function lookupFor(tracks: readonly Track[]): Lookup {
  if (lookup?.tracks !== tracks) {
    lookup = (lookup && followed(lookup, tracks)) ?? { tracks, whole: keptPathIndex(tracks), replaced: new Map() };
  }
  return lookup;
}

/** The library's record at `path` in `state`, if it lists one. */
export function storedTrack(state: AppState, path: string): Track | undefined {
  if (!state) return undefined;
  const { whole, replaced } = lookupFor(state.library.tracks);
  return replaced.get(path) ?? whole.get(path);
}

const NO_SUBSCRIPTION = () => () => undefined;

/**
 * The store's current record of the track `listed` stands for, followed as it changes; `listed` itself
 * where no store lists the track. A row drawn from it is drawn again when its own track changes, whether
 * or not the list around it is.
 */
export function useStoredTrack(listed: Track): Track {
  const store = useContext(AppStoreContext);
  return useSyncExternalStore(store?.subscribe ?? NO_SUBSCRIPTION, () => (store && storedTrack(store.getState(), listed.path)) ?? listed);
}
