// The track search. The typed text is trimmed of white space at both ends, with the same set of
// characters (Unicode White_Space) that the native side trims a saved playlist rule's search with, so
// the list and a playlist saved from it select the same tracks. It is then looked for, ignoring case, in
// a track's title, artist and album.
import type { Track } from '../types';
import { memoizedIn } from './memo';
import { perTrack } from './perTrack';
import { patchOrigin } from './trackLists';

const WHITE_SPACE = '\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000';
const ENDS = new RegExp(`^[${WHITE_SPACE}]+|[${WHITE_SPACE}]+$`, 'gu');

/** The search text as it is matched and saved. */
export const trimSearch = (text: string) => text.replace(ENDS, '');

/** What a track's texts must contain: the trimmed search in lower case; empty for no search. */
export const searchNeedle = (text: string) => trimSearch(text).toLowerCase();

// The lower-cased title, artist and album of each record joined by line feeds (which a one-line search
// cannot contain), kept so that typing does not redo them.
const searchText = perTrack((track) =>
  [track.title, track.artist, track.album]
    .filter((f) => f != null)
    .join('\n')
    .toLowerCase(),
);

// The search texts of a list's tracks, index for index, kept with the list (lists are replaced, never
// changed in place): a keystroke then reads an array instead of each record's kept values, which costs
// several times less over a large library. A list's texts may be partly worked out (prepareListSearch).
const textsOfList = new WeakMap<readonly Track[], string[]>();

const SEARCHED_FIELDS: ReadonlySet<string> = new Set(['title', 'artist', 'album']);

/** A patched list's texts are its origin's (so far as they were worked out) when no searched field changed. */
function carriedTexts(tracks: readonly Track[]): string[] {
  const origin = patchOrigin(tracks);
  if (!origin || [...origin.fields].some((field) => SEARCHED_FIELDS.has(field))) return [];
  return [...(textsOfList.get(origin.from) ?? [])];
}

const textsStartedFor = (tracks: readonly Track[]): string[] => memoizedIn(textsOfList, tracks, carriedTexts);

/** The search texts of `tracks`, index for index. */
export function keptSearchTexts(tracks: readonly Track[]): readonly string[] {
  const texts = textsStartedFor(tracks);
  for (let i = texts.length; i < tracks.length; i += 1) texts.push(searchText(tracks[i]));
  return texts;
}

/**
 * Works out keptSearchTexts of `tracks` a slice at a time (a step per slice), so that the first keystroke
 * of a search finds them ready.
 */
export function* prepareSearchTexts(tracks: readonly Track[], slice = 5000): Generator<void, void> {
  const texts = textsStartedFor(tracks);
  while (texts.length < tracks.length) {
    const end = Math.min(texts.length + slice, tracks.length);
    for (let i = texts.length; i < end; i += 1) texts.push(searchText(tracks[i]));
    yield;
  }
}
