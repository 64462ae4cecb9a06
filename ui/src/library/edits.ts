// Pure helpers for the library actions: optimistic patches of the loaded library and list tidying.
import type { BootstrapPayload, Track } from '../types';
import { sortedDistinctTexts } from './listing';
import { notePatched } from './trackLists';

/** The payload with every track whose path is in `paths` patched; other tracks keep their identity. */
export function patchTracks(
  payload: BootstrapPayload,
  paths: Iterable<string>,
  patch: Partial<Track> | ((track: Track) => Partial<Track>),
): BootstrapPayload {
  const wanted = new Set(paths);
  const fields = new Set<string>();
  const replaced = new Map<Track, Track>();
  const tracks = payload.library.tracks.map((track) => {
    if (!wanted.has(track.path)) return track;
    const change = typeof patch === 'function' ? patch(track) : patch;
    for (const field of Object.keys(change)) fields.add(field);
    const patched = { ...track, ...change };
    replaced.set(track, patched);
    return patched;
  });
  notePatched(tracks, payload.library.tracks, fields, replaced);
  return { ...payload, library: { ...payload.library, tracks } };
}

/** Non-empty values without repeats, each at its first occurrence. */
export function distinctInOrder(values: Iterable<string | null | undefined>): string[] {
  const seen = new Set<string>();
  for (const value of values) if (value) seen.add(value);
  return [...seen];
}

export const withPaths = (set: readonly string[], paths: readonly string[]) => sortedDistinctTexts([...set, ...paths]);
export const withoutPaths = (set: readonly string[], paths: readonly string[]) => set.filter((path) => !paths.includes(path));

/** The last "/"-separated part of a path, or the path itself. */
export const lastPathPart = (path: string) => path.split('/').pop() || path;

/** A track's display title: its library title, else the last part of its path. */
export const titleForPath = (path: string, pathIndex: ReadonlyMap<string, Track>) => pathIndex.get(path)?.title || lastPathPart(path);

/** The BPM a quick correction writes into the file: doubled, or halved rounding half up, never below 1. */
export function adjustedBpm(bpm: number | null, action: 'half' | 'double'): number {
  if (bpm === null || !(bpm > 0)) throw new Error('No BPM available for this track');
  return action === 'double' ? Math.max(1, bpm * 2) : Math.max(1, Math.round(bpm / 2));
}

/** Waits for the next frame so a running state is drawn before a long native call starts. */
export const nextFrame = () =>
  new Promise<void>((resolve) =>
    typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => resolve()) : setTimeout(resolve, 0),
  );
