// Track lists that follow one another. A favourite, a rating or a counted play replaces a few records of
// a 50,000-track list with copies, and every edit is answered with the whole library again; redoing the
// indexes, sorts and search texts of the library for that would hold the interface up for a long time.
// So an answer keeps every record that did not change (and the list itself when nothing did), and a list
// made by patching a few fields of another remembers where it came from, so that values which do not
// read those fields are carried over instead of worked out again.
import type { BootstrapPayload, Track } from '../types';

const sameField = (a: unknown, b: unknown) =>
  a === b || (Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((value, i) => value === b[i]));

/**
 * Whether two records hold the same values. An answer compares every record of the library, so the keys
 * are walked in place: two key lists per record would be a library's worth of garbage per answer.
 */
export function sameTrack(a: Track, b: Track): boolean {
  if (a === b) return true;
  let keys = 0;
  for (const key in b) {
    if (!(key in a) || !sameField(a[key as keyof Track], b[key as keyof Track])) return false;
    keys += 1;
  }
  for (const _ in a) keys -= 1;
  return keys === 0;
}

/** The keys whose values differ between two records of one path. */
function differingFields(a: Track, b: Track, into: Set<string>) {
  for (const key in b) if (!(key in a) || !sameField(a[key as keyof Track], b[key as keyof Track])) into.add(key);
  for (const key in a) if (!(key in b)) into.add(key);
}

/**
 * `next` with each record equal to one of `previous` replaced by that one; `previous` itself when all are.
 * When every place holds the path it held before (an edit's answer), the list is noted as patched from
 * `previous` in the fields that differ, so that the values kept per list follow the few changed records.
 */
export function shareTracks(previous: readonly Track[], next: Track[]): Track[] {
  if (previous === next) return next;
  let byPath: Map<string, Track> | null = null;
  let changed = previous.length !== next.length;
  let substituted = false;
  let inStep = !changed;
  const fields = new Set<string>();
  const replaced = new Map<Track, Track>();
  const shared = next.map((track, i) => {
    // Most records of an answer are the page's own: nothing of them needs reading.
    if (track === previous[i]) return track;
    let old: Track | undefined = previous[i];
    if (old?.path !== track.path) {
      inStep = false;
      old = (byPath ??= new Map(previous.map((t) => [t.path, t]))).get(track.path);
    }
    if (old !== undefined && sameTrack(old, track)) {
      if (old !== previous[i]) changed = true;
      if (old !== track) substituted = true;
      return old;
    }
    changed = true;
    if (inStep && old !== undefined) {
      differingFields(old, track, fields);
      replaced.set(old, track);
    }
    return track;
  });
  // A list that took no record over stays itself (and keeps what is known of its origin).
  if (!changed) return previous as Track[];
  const list = substituted ? shared : next;
  if (inStep) notePatched(list, previous, fields, replaced);
  return list;
}

/** The next application state, keeping what it shares with the current one's library. */
export function withSharedLibrary(current: BootstrapPayload | null, next: BootstrapPayload | null): BootstrapPayload | null {
  if (!current || !next || current === next) return next;
  const tracks = shareTracks(current.library.tracks, next.library.tracks);
  return tracks === next.library.tracks ? next : { ...next, library: { ...next.library, tracks } };
}

interface Origin {
  from: readonly Track[];
  fields: ReadonlySet<string>;
  /** Found once, by the first value that asks: every value kept per list asks. */
  replaced?: Map<Track, Track>;
}

const origins = new WeakMap<readonly Track[], Origin>();

/**
 * Notes that `list` is `from` with some records replaced by copies that differ in `fields` only. Only one
 * step is remembered (`from` forgets its own origin), so that a run of edits does not keep every earlier
 * library alive.
 */
export function notePatched(
  list: readonly Track[],
  from: readonly Track[],
  fields: Iterable<string>,
  /** The records replaced (old → new), when the caller knows them: else found by the first value that asks. */
  replaced?: Map<Track, Track>,
) {
  if (list === from || list.length !== from.length) return;
  origins.delete(from);
  origins.set(list, { from, fields: new Set(fields), replaced });
}

/** The fields that favourites, ratings and counted plays change. */
export const USER_STATE_FIELDS: ReadonlySet<string> = new Set(['is_favorite', 'rating', 'play_count', 'last_played_at']);

/** For values that read no user state: they follow every favourite, rating and play unchanged. */
export const readsLibraryFields = (field: string) => !USER_STATE_FIELDS.has(field);

/** The list `list` was patched from and the records it replaced (old → new), if it was. */
export function patchOrigin(list: readonly Track[]): Required<Readonly<Origin>> | null {
  const origin = origins.get(list);
  if (!origin) return null;
  if (!origin.replaced) {
    const replaced = new Map<Track, Track>();
    origin.from.forEach((track, i) => {
      if (track !== list[i]) replaced.set(track, list[i]);
    });
    origin.replaced = replaced;
  }
  return origin as Required<Origin>;
}

/**
 * `derive`, worked out once per list of tracks and kept with it (lists are replaced, never changed in
 * place). For a list patched from another in fields that `reads` does not name, the other list's value
 * is carried over through `carry` (as it is, by default).
 */
export function perList<T>(
  derive: (tracks: readonly Track[]) => T,
  reads: (field: string) => boolean = () => true,
  carry: (value: T, replaced: ReadonlyMap<Track, Track>, fields: ReadonlySet<string>) => T = (value) => value,
): (tracks: readonly Track[]) => T {
  const kept = new WeakMap<readonly Track[], { value: T }>();
  const valueOf = (tracks: readonly Track[]): T => {
    let entry = kept.get(tracks);
    if (entry === undefined) {
      const origin = patchOrigin(tracks);
      const carried = origin !== null && ![...origin.fields].some(reads);
      entry = { value: carried ? carry(valueOf(origin.from), origin.replaced, origin.fields) : derive(tracks) };
      kept.set(tracks, entry);
    }
    return entry.value;
  };
  return valueOf;
}

/** Past this many replaced records, one pass looking each record up beats a search per replaced record. */
export const SEARCHED_REPLACEMENTS = 16;

/** The records of `list` with the replaced ones swapped in; `swapped` hears of each place swapped. */
export function withReplaced(
  list: readonly Track[],
  replaced: ReadonlyMap<Track, Track>,
  swapped?: (old: Track, track: Track) => void,
): Track[] {
  if (replaced.size > SEARCHED_REPLACEMENTS) {
    return list.map((old) => {
      const track = replaced.get(old);
      if (track === undefined) return old;
      swapped?.(old, track);
      return track;
    });
  }
  const copy = [...list];
  for (const [old, track] of replaced) {
    for (let at = copy.indexOf(old); at !== -1; at = copy.indexOf(old, at + 1)) {
      copy[at] = track;
      swapped?.(old, track);
    }
  }
  return copy;
}

/** The same, noted as patched from `list` in `fields`, so that what is kept per list follows it too. */
export function patchedWith(list: readonly Track[], replaced: ReadonlyMap<Track, Track>, fields: ReadonlySet<string>): Track[] {
  const patched = withReplaced(list, replaced);
  notePatched(patched, list, fields, new Map(replaced));
  return patched;
}
