// How lists are ordered and paged: text comparison, stored times, track orders and the choices offered.
import type { Track } from '../types';
import { albumArtistOf } from './albums';
import { perTrack } from './perTrack';
import { chain, type Order } from './order';

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });

export const compareText = (a: string | null | undefined, b: string | null | undefined) => collator.compare(a ?? '', b ?? '');

export function sortedDistinctTexts(texts: Iterable<string | null | undefined>): string[] {
  const distinct = new Set<string>();
  for (const text of texts) if (text) distinct.add(text);
  // Array.prototype.sort is stable, so equal texts keep their first-seen order.
  return [...distinct].sort(compareText);
}

const DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})(?:T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?)?(Z|[+-]\d{2}:?\d{2})?$/;

/**
 * Milliseconds of a stored time text; 0 when absent or unreadable. Parsed by hand so that every
 * JavaScript engine reads the store's "date time" form the same way (as UTC).
 */
export function sortTime(text: string | null | undefined): number {
  if (!text) return 0;
  const iso = text.includes('T') ? text : `${text.replace(' ', 'T')}Z`;
  const match = DATE_TIME.exec(iso);
  if (!match) return 0;
  const [, y, mo, d, h = '0', mi = '0', s = '0', frac = '0', zone] = match;
  let ms = Date.UTC(+y, +mo - 1, +d, +h, +mi, +s, Math.round(Number(`0.${frac}`) * 1000));
  if (zone && zone !== 'Z') {
    const sign = zone[0] === '-' ? -1 : 1;
    const digits = zone.slice(1).replace(':', '');
    ms -= sign * (Number(digits.slice(0, 2)) * 60 + Number(digits.slice(2))) * 60000;
  } else if (!zone && match[4] !== undefined) {
    // A date and time without a zone is local time, as the ISO form defines it.
    ms = new Date(+y, +mo - 1, +d, +h, +mi, +s).getTime();
  }
  return Number.isFinite(ms) ? ms : 0;
}

// A scan stamps the tracks it adds with one time, and they arrive together: the last text read is kept.
let lastAdded: { text: string | null | undefined; time: number } = { text: undefined, time: 0 };
function addedSortTime(text: string | null | undefined): number {
  if (text !== lastAdded.text) lastAdded = { text, time: sortTime(text) };
  return lastAdded.time;
}

/** Milliseconds of a track's added and last-played times (0 when absent), read once per record. */
export const addedTime = perTrack((track) => addedSortTime(track.added_at));
export const lastPlayedTime = perTrack((track) => sortTime(track.last_played_at));

type Comparison = Order<Track>;
const byText =
  (field: (t: Track) => string | null): Comparison =>
  (a, b) =>
    compareText(field(a), field(b));
const byNumberDesc =
  (field: (t: Track) => number | null): Comparison =>
  (a, b) =>
    (field(b) ?? 0) - (field(a) ?? 0);
const byTitle = byText((t) => t.title);
const byPath = byText((t) => t.path);

export const albumTrackOrder: Comparison = chain(
  (a, b) => (a.disc_number ?? 1) - (b.disc_number ?? 1),
  (a, b) => (a.track_number ?? 9999) - (b.track_number ?? 9999),
  byTitle,
  byPath,
);

const TRACK_ORDERS: Record<string, Comparison> = {
  title: chain(
    byTitle,
    byText((t) => t.artist),
    byText((t) => t.album),
    byPath,
  ),
  artist: chain(
    byText((t) => t.artist),
    byText((t) => t.album),
    albumTrackOrder,
  ),
  album: chain(
    byText((t) => t.album),
    byText(albumArtistOf),
    albumTrackOrder,
  ),
  recent: chain(byNumberDesc(addedTime), byTitle, byPath),
  plays: chain(
    byNumberDesc((t) => t.play_count),
    byNumberDesc(lastPlayedTime),
    byTitle,
  ),
  rating: chain(
    byNumberDesc((t) => t.rating),
    byNumberDesc((t) => t.play_count),
    byNumberDesc(lastPlayedTime),
    byTitle,
  ),
  duration: chain(
    byNumberDesc((t) => t.duration_seconds),
    byTitle,
    byPath,
  ),
};

export const trackComparator = (sortKey: string): Comparison => TRACK_ORDERS[sortKey] ?? TRACK_ORDERS.title;

export interface SortChoice {
  value: string;
  label: string;
}

export const TRACK_SORT_CHOICES: SortChoice[] = [
  { value: 'title', label: 'Title (A-Z)' },
  { value: 'artist', label: 'Artist (A-Z)' },
  { value: 'album', label: 'Album (A-Z)' },
  { value: 'recent', label: 'Recently added' },
  { value: 'plays', label: 'Most played' },
  { value: 'rating', label: 'Highest rated' },
  { value: 'duration', label: 'Longest first' },
];
export const ALBUM_SORT_CHOICES: SortChoice[] = [
  { value: 'album', label: 'Album (A-Z)' },
  { value: 'artist', label: 'Artist (A-Z)' },
  { value: 'recent', label: 'Recently added' },
  { value: 'tracks', label: 'Most tracks' },
];
export const ARTIST_SORT_CHOICES: SortChoice[] = [
  { value: 'artist', label: 'Artist (A-Z)' },
  { value: 'tracks', label: 'Most tracks' },
  { value: 'recent', label: 'Recently added' },
];
export const ARTIST_SCOPE_CHOICES: SortChoice[] = [
  { value: 'album', label: 'Album artists' },
  { value: 'all', label: 'All artists' },
];
export const TRACK_PAGE_SIZES = [25, 50, 100] as const;
export const DEFAULT_TRACK_PAGE_SIZE = 50;

export const normalizeTracksPageSize = (size: unknown): number =>
  TRACK_PAGE_SIZES.includes(size as 25) ? (size as number) : DEFAULT_TRACK_PAGE_SIZE;
