// Genre fields: stable keys, display labels, and the genre a track is shown under.
import type { Track } from '../types';
import { memoizedIn } from './memo';

export interface GenreEntry {
  key: string;
  label: string;
}

const DASH_RUN = /[\u2010\u2011\u2013\u2014_-]+/g;
const GENRE_ALIASES: Record<string, string> = {
  'drum and base': 'drum and bass',
  'drum n bass': 'drum and bass',
  'r and b': 'r&b',
  rnb: 'r&b',
};
const MINOR_WORDS = new Set(['a', 'an', 'and', 'of', 'or', 'the']);

export function normalizeGenreKey(text: string | null | undefined): string | null {
  if (text == null || text.trim() === '') return null;
  const key = text
    .trim()
    .toLowerCase()
    .replace(DASH_RUN, ' ')
    .replace(/\s*&\s*/g, ' and ')
    .replace(/\s+/g, ' ')
    .replace(/^and\s/, '')
    .replace(/\s+and$/, '')
    .trim();
  if (key === '') return null;
  return GENRE_ALIASES[key] ?? key;
}

export function genreLabel(key: string): string {
  if (key === 'r&b') return 'R&B';
  return key
    .split(' ')
    .filter((word) => word !== '')
    .map((word, index) => (index > 0 && MINOR_WORDS.has(word) ? word : word.charAt(0).toUpperCase() + word.slice(1)))
    .join(' ');
}

// Libraries repeat a few genre fields over thousands of tracks, so each distinct field is parsed once.
const parsedGenreFields = new Map<string, GenreEntry[]>();

export function parseGenres(field: string | null | undefined): GenreEntry[] {
  if (field == null) return [];
  return memoizedIn(parsedGenreFields, field, parseGenreField);
}

function parseGenreField(field: string): GenreEntry[] {
  const seen = new Set<string>();
  const entries: GenreEntry[] = [];
  for (const piece of field.split(/[;,/]/)) {
    const key = normalizeGenreKey(piece);
    if (key === null || seen.has(key)) continue;
    seen.add(key);
    entries.push({ key, label: genreLabel(key) });
  }
  return entries;
}

export const genreLabelsOfField = (field: string | null | undefined) => parseGenres(field).map((e) => e.label);
export const genreKeysOfField = (field: string | null | undefined) => parseGenres(field).map((e) => e.key);

/** The genre a track is shown under: the album's primary genre wins whenever it is set. */
export const trackGenre = (track: Track): string | null => (track.primary_genre !== null ? track.primary_genre : track.genre);
