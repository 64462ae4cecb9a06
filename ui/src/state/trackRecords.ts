// The store's current record of a track, by its path, for rows that each draw one track. A favourite or
// a rating replaces a few records of the library with patched copies: the lookup follows such a patch by
// the records it replaced, on top of the path index of the last list that came whole, so that an edit
// costs what it changed and not a new index of the library.
import { useContext, useSyncExternalStore } from 'react';
import { keptPathIndex } from '../library/libraryIndex';
import { patchOrigin } from '../library/trackLists';
import type { Track } from '../types';
import { AppStoreContext, type AppState } from './appStore';

interface Lookup {
  tracks: readonly Track[];
  whole: ReadonlyMap<string, Track>;
  /** The records that replaced those of `whole` since, by path. */
  replaced: Map<string, Track>;
}

let lookup: Lookup | null = null;

function lookupFor(tracks: readonly Track[]): Lookup {
  if (lookup?.tracks === tracks) return lookup;
  const origin = patchOrigin(tracks);
  if (lookup !== null && origin?.from === lookup.tracks) {
    const replaced = new Map(lookup.replaced);
    for (const record of origin.replaced.values()) replaced.set(record.path, record);
    lookup = { tracks, whole: lookup.whole, replaced };
  } else {
    lookup = { tracks, whole: keptPathIndex(tracks), replaced: new Map() };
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
