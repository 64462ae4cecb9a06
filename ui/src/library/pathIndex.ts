// Tracks by path. Building the map for a large library costs a good part of a frame, and most drawings
// (the first one, those after a favourite or a rating) look no path up, so it is built on first use; and
// a list that replaces a few records of another keeps the other's map, with those records over it.
import type { Track } from '../types';

function buildPathIndex(tracks: Iterable<Track>): Map<string, Track> {
  const index = new Map<string, Track>();
  for (const track of tracks) index.set(track.path, track);
  return index;
}

/** A map of tracks by path, built on first use and never changed after. */
class BuiltOnUse {
  #map: Map<string, Track> | null = null;

  constructor(private readonly tracks: Iterable<Track>) {}

  get map(): Map<string, Track> {
    return (this.#map ??= buildPathIndex(this.tracks));
  }

  /** The size once built; none before (asking must not build it). */
  get builtSize(): number | null {
    return this.#map?.size ?? null;
  }
}

/** Replaced records past this share of the map are folded into a new one, so lookups stay one map deep. */
const REBUILD_SHARE = 1 / 16;

export class PathIndex implements ReadonlyMap<string, Track> {
  /** The records of `tracks` by path, the later of two records of one path kept. */
  static of(tracks: Iterable<Track>) {
    return new PathIndex(new BuiltOnUse(tracks), new Map());
  }

  private constructor(
    private readonly built: BuiltOnUse,
    /** Records of paths the built map holds, in place of its own. */
    private readonly newer: ReadonlyMap<string, Track>,
  ) {}

  /** This index with `records`, each of a path it holds already, in place of the ones it holds. */
  withRecords(records: Iterable<Track>): PathIndex {
    // Before the map is built, looking a record up would build it.
    const builtSize = this.built.builtSize;
    const changed = builtSize === null ? [...records] : [...records].filter((track) => this.get(track.path) !== track);
    if (changed.length === 0) return this;
    const newer = new Map(this.newer);
    for (const track of changed) newer.set(track.path, track);
    const index = new PathIndex(this.built, newer);
    return builtSize !== null && newer.size > builtSize * REBUILD_SHARE ? PathIndex.of([...index.values()]) : index;
  }

  get size() {
    return this.built.map.size;
  }

  get(path: string) {
    return this.newer.get(path) ?? this.built.map.get(path);
  }

  has(path: string) {
    return this.built.map.has(path);
  }

  forEach(visit: (track: Track, path: string, map: ReadonlyMap<string, Track>) => void, thisArg?: unknown) {
    for (const [path, track] of this) visit.call(thisArg, track, path, this);
  }

  *entries(): MapIterator<[string, Track]> {
    for (const [path, track] of this.built.map) yield [path, this.newer.get(path) ?? track];
  }

  *keys(): MapIterator<string> {
    yield* this.built.map.keys();
  }

  *values(): MapIterator<Track> {
    for (const [, track] of this) yield track;
  }

  [Symbol.iterator]() {
    return this.entries();
  }
}

/**
 * Every track seen since the interface started, by path: the records of the list taken last, and those
 * of earlier lists that it no longer holds. A list that holds the same paths in the same places as the
 * last one (an edit's answer, a patched list) costs a comparison of records by identity and the replaced
 * ones; any other list is added record by record.
 */
export class SeenTracks {
  #index: PathIndex | null = null;
  #last: readonly Track[] = [];

  take(tracks: readonly Track[]): ReadonlyMap<string, Track> {
    const replaced = this.#index ? replacedInPlace(this.#last, tracks) : null;
    if (this.#index && replaced) this.#index = this.#index.withRecords(replaced);
    else this.#index = PathIndex.of([...(this.#index?.values() ?? []), ...tracks]);
    this.#last = tracks;
    return this.#index;
  }
}

/** The records of `next` that replace those of `last` at their places, when every place keeps its path. */
function replacedInPlace(last: readonly Track[], next: readonly Track[]): Track[] | null {
  if (last.length !== next.length) return null;
  const replaced: Track[] = [];
  for (let i = 0; i < next.length; i += 1) {
    if (next[i] === last[i]) continue;
    if (next[i].path !== last[i].path) return null;
    replaced.push(next[i]);
  }
  return replaced;
}
