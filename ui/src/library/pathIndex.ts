// Tracks by path. Building the map for a large library costs a good part of a frame, and most drawings
// (the first one, those after a favourite or a rating) look no path up, so it is built on first use.
import type { Track } from '../types';

function buildPathIndex(tracks: readonly Track[]): Map<string, Track> {
  const index = new Map<string, Track>();
  for (const track of tracks) index.set(track.path, track);
  return index;
}

export class LazyPathIndex implements ReadonlyMap<string, Track> {
  #map: Map<string, Track> | null = null;

  constructor(private readonly tracks: readonly Track[]) {}

  private get map(): Map<string, Track> {
    return (this.#map ??= buildPathIndex(this.tracks));
  }

  get size() {
    return this.map.size;
  }

  get(path: string) {
    return this.map.get(path);
  }

  has(path: string) {
    return this.map.has(path);
  }

  forEach(visit: (track: Track, path: string, map: ReadonlyMap<string, Track>) => void, thisArg?: unknown) {
    this.map.forEach((track, path) => visit.call(thisArg, track, path, this));
  }

  entries() {
    return this.map.entries();
  }

  keys() {
    return this.map.keys();
  }

  values() {
    return this.map.values();
  }

  [Symbol.iterator]() {
    return this.map[Symbol.iterator]();
  }
}
