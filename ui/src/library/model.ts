// Pure functions over library tracks: genre and source-tag keys, tempo bands, album keys, orders and texts.
import type { SavedPlaylist, SavedPlaylistRule, Track } from '../types';

// Values derived from a track record, kept with it: tracks are never changed in place (a change replaces
// the record), so a value stays right for as long as its record lives. All of a record's values share one
// entry in one side table, as every new entry in a weak table costs far more than reading one.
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

// ---------------------------------------------------------------- genres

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
    .map((word, index) =>
      index > 0 && MINOR_WORDS.has(word) ? word : word.charAt(0).toUpperCase() + word.slice(1),
    )
    .join(' ');
}

// Libraries repeat a few genre fields over thousands of tracks, so each distinct field is parsed once.
const parsedGenreFields = new Map<string, GenreEntry[]>();

export function parseGenres(field: string | null | undefined): GenreEntry[] {
  if (field == null) return [];
  let entries = parsedGenreFields.get(field);
  if (!entries) {
    entries = parseGenreField(field);
    parsedGenreFields.set(field, entries);
  }
  return entries;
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

// ---------------------------------------------------------------- source tags

export interface SourceTagEntry {
  key: string;
  label: string;
}

export const CANONICAL_SOURCE_TAGS = ['vinyl-rip', 'cd-rip', 'digital-purchase', 'live', 'explicit'];

const SOURCE_TAG_ALIASES: Record<string, string> = {
  vinyl: 'vinyl-rip',
  'vinyl-rip': 'vinyl-rip',
  needledrop: 'vinyl-rip',
  'needle-drop': 'vinyl-rip',
  cd: 'cd-rip',
  'cd-rip': 'cd-rip',
  digital: 'digital-purchase',
  download: 'digital-purchase',
  'digital-download': 'digital-purchase',
  'digital-purchase': 'digital-purchase',
  live: 'live',
  'live-release': 'live',
  'live-album': 'live',
  explicit: 'explicit',
  'explicit-content': 'explicit',
  'parental-advisory': 'explicit',
};

// Libraries repeat a handful of tag spellings, so each distinct text is normalised once.
const normalizedSourceTags = new Map<string, string | null>();

export function normalizeSourceTag(text: string | null | undefined): string | null {
  if (text == null) return null;
  let tag = normalizedSourceTags.get(text);
  if (tag === undefined) {
    tag = normalizeSourceTagText(text);
    normalizedSourceTags.set(text, tag);
  }
  return tag;
}

function normalizeSourceTagText(text: string): string | null {
  const tag = text
    .trim()
    .toLowerCase()
    .replace(/[\u2010\u2011\u2013\u2014_\s]+/g, '-')
    .replace(/-+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
  if (tag === '') return null;
  return SOURCE_TAG_ALIASES[tag] ?? tag;
}

// Libraries repeat a few tag lists over thousands of records, so each distinct list is parsed once.
const parsedSourceTagLists = new Map<string, SourceTagEntry[]>();
const NO_SOURCE_TAGS: SourceTagEntry[] = [];

export function parseSourceTags(field: readonly string[] | string | null | undefined): SourceTagEntry[] {
  if (field == null || field.length === 0) return NO_SOURCE_TAGS;
  if (typeof field === 'string') return parseSourceTagPieces(field.split(/[;,/|\n]/));
  const key = JSON.stringify(field);
  let entries = parsedSourceTagLists.get(key);
  if (!entries) {
    entries = parseSourceTagPieces(field);
    parsedSourceTagLists.set(key, entries);
  }
  return entries;
}

function parseSourceTagPieces(pieces: readonly string[]): SourceTagEntry[] {
  const seen = new Set<string>();
  const entries: SourceTagEntry[] = [];
  for (const piece of pieces) {
    const key = normalizeSourceTag(piece);
    if (key === null || seen.has(key)) continue;
    seen.add(key);
    entries.push({ key, label: key });
  }
  return entries;
}

export const sourceTagsOfField = (field: readonly string[] | string | null | undefined) =>
  parseSourceTags(field).map((e) => e.label);

const SOURCE_TAG_SHORT: Record<string, string> = { 'vinyl-rip': 'vinyl', 'cd-rip': 'cd', 'digital-purchase': 'digital' };
export const sourceTagShortLabel = (key: string) => SOURCE_TAG_SHORT[key] ?? key;

// ---------------------------------------------------------------- tempo

export interface VibeBand {
  key: string;
  label: string;
  minBpm: number | null;
  maxBpm: number | null;
}

export const VIBE_BANDS: readonly VibeBand[] = [
  { key: 'slowdown', label: 'Slowdown', minBpm: null, maxBpm: 90 },
  { key: 'cruise', label: 'Cruise', minBpm: 90, maxBpm: 110 },
  { key: 'groove', label: 'Groove', minBpm: 110, maxBpm: 120 },
  { key: 'lift', label: 'Lift', minBpm: 120, maxBpm: 130 },
  { key: 'energy', label: 'Energy', minBpm: 130, maxBpm: 145 },
  { key: 'chaos', label: 'Chaos', minBpm: 145, maxBpm: null },
];

const isUsableBpm = (bpm: number | null | undefined): bpm is number =>
  typeof bpm === 'number' && Number.isFinite(bpm) && bpm > 0;

export function vibeForBpm(bpm: number | null | undefined): VibeBand | null {
  if (!isUsableBpm(bpm)) return null;
  return (
    VIBE_BANDS.find(
      (band) => (band.minBpm === null || band.minBpm <= bpm) && (band.maxBpm === null || band.maxBpm > bpm),
    ) ?? null
  );
}

export const vibeKeyOfTrack = (track: Track) => vibeForBpm(track.bpm)?.key ?? null;
export const vibeLabelOfTrack = (track: Track) => vibeForBpm(track.bpm)?.label ?? null;
export const vibeLabelOfKey = (key: string) => VIBE_BANDS.find((band) => band.key === key)?.label ?? key;

export const bpmText = (bpm: number | null | undefined): string | null =>
  isUsableBpm(bpm) ? String(Math.round(bpm)) : null;

const joinPresent = (parts: (string | null | undefined)[]) => {
  const present = parts.filter((part): part is string => part != null && part !== '');
  return present.length ? present.join(' · ') : null;
};

export function trackBpmText(track: Track): string | null {
  const bpm = bpmText(track.bpm);
  return joinPresent([bpm === null ? null : `${bpm} BPM`, vibeLabelOfTrack(track)]);
}

export function trackTechText(track: Track): string | null {
  return joinPresent([
    track.format,
    track.sample_rate == null ? null : `${(track.sample_rate / 1000).toFixed(1)} kHz`,
    track.bit_depth == null ? null : `${track.bit_depth}-bit`,
  ]);
}

export const trackDetailText = (track: Track) => joinPresent([trackTechText(track), trackBpmText(track)]) ?? '—';

export function vibeClassName(track: Track): string {
  const key = vibeKeyOfTrack(track);
  return key ? `is-${key}` : '';
}

// ---------------------------------------------------------------- album keys

const DISC_FOLDER = /^(?:(?:cd|disc|disk|lp)\s*[-_. ]?\s*\d+|side\s*[-_. ]?\s*[a-z])$/i;
export const isDiscFolder = (name: string) => DISC_FOLDER.test(name);

function albumFolder(track: Track): string {
  const path = track.relative_path ?? track.path;
  const folder = plainFolderOf(path) ?? splitFolderOf(path);
  const lastSeparator = folder.lastIndexOf('/');
  return lastSeparator >= 0 && isDiscFolder(folder.slice(lastSeparator + 1)) ? folder.slice(0, lastSeparator) : folder;
}

/** The folder part of a path of single "/" separators, or null for any other path. */
function plainFolderOf(path: string): string | null {
  if (path.includes('\\') || path.includes('//') || path.endsWith('/')) return null;
  const start = path.startsWith('/') ? 1 : 0;
  const lastSeparator = path.lastIndexOf('/');
  return lastSeparator < start ? '' : path.slice(start, lastSeparator);
}

function splitFolderOf(path: string): string {
  const pieces = path.split(/[/\\]+/).filter((piece) => piece !== '');
  return pieces.slice(0, -1).join('/');
}

export function albumDiscriminator(track: Track): string {
  if (track.album_id) return `backend:${track.album_id}`;
  const folder = albumFolder(track);
  if (folder !== '') return `folder:${folder.toLowerCase()}`;
  const tags = parseSourceTags(track.source_tags);
  if (tags.length) return `source:${tags.map((tag) => tag.key).join('+')}`;
  if (track.is_vinyl_rip) return 'source:vinyl-rip';
  return '';
}

export const albumArtistOf = (track: Track): string | null => track.album_artist ?? track.artist;

export const albumKeyOfTrack = perTrack((track): string | null =>
  track.album ? [track.album, albumArtistOf(track) ?? '', albumDiscriminator(track)].join('\0') : null,
);

export const albumKeyTitle = (key: string) => key.split('\0')[0];
export const albumKeyDiscriminator = (key: string) => key.split('\0')[2] ?? '';

export type OfflineAvailability = 'none' | 'partial' | 'full';

export function offlineAvailability(downloaded: number, total: number): OfflineAvailability {
  if (downloaded <= 0 || total <= 0) return 'none';
  return downloaded < total ? 'partial' : 'full';
}

const LOSSLESS_FORMATS = new Set(['FLAC', 'ALAC', 'WAV', 'AIFF', 'AIF']);
const SOURCE_BADGES = new Set(['vinyl', 'cd', 'digital']);

class BadgeList {
  readonly items: string[] = [];
  add(value: string) {
    const text = value.trim().replace(/\s+/g, ' ');
    const lower = text.toLowerCase();
    if (text !== '' && !this.items.some((item) => item.toLowerCase() === lower)) this.items.push(text);
  }
}

export function albumBadgeKeys(tracks: readonly Track[]): string[] {
  const source = new BadgeList();
  const quality = new BadgeList();
  const other = new BadgeList();
  for (const track of tracks) {
    for (const tag of parseSourceTags(track.source_tags)) {
      const label = sourceTagShortLabel(tag.key);
      (SOURCE_BADGES.has(label.toLowerCase()) ? source : other).add(label);
    }
    if (track.is_vinyl_rip) source.add('vinyl');
  }
  const lossless = (t: Track) => LOSSLESS_FORMATS.has((t.format ?? '').trim().toUpperCase());
  const hiRes = (t: Track) => (t.sample_rate ?? 0) > 48000 || (t.bit_depth ?? 0) > 16;
  if (tracks.length > 0 && tracks.every(lossless)) quality.add(tracks.some(hiRes) ? 'hi-res-lossless' : 'lossless');
  return [...source.items, ...quality.items, ...other.items];
}

// ---------------------------------------------------------------- orders

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });

export const compareText = (a: string | null | undefined, b: string | null | undefined) =>
  collator.compare(a ?? '', b ?? '');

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

/** Milliseconds of a track's added and last-played times (0 when absent), read once per record. */
export const addedTime = perTrack((track) => sortTime(track.added_at));
export const lastPlayedTime = perTrack((track) => sortTime(track.last_played_at));

type Comparison = (a: Track, b: Track) => number;
const byText = (field: (t: Track) => string | null): Comparison => (a, b) => compareText(field(a), field(b));
const byNumberDesc = (field: (t: Track) => number | null): Comparison => (a, b) => (field(b) ?? 0) - (field(a) ?? 0);
const chain = (...comparisons: Comparison[]): Comparison => (a, b) => {
  for (const compare of comparisons) {
    const result = compare(a, b);
    if (result !== 0) return result;
  }
  return 0;
};

const byTitle = byText((t) => t.title);
const byPath = byText((t) => t.path);

export const albumTrackOrder: Comparison = chain(
  (a, b) => (a.disc_number ?? 1) - (b.disc_number ?? 1),
  (a, b) => (a.track_number ?? 9999) - (b.track_number ?? 9999),
  byTitle,
  byPath,
);

const TRACK_ORDERS: Record<string, Comparison> = {
  title: chain(byTitle, byText((t) => t.artist), byText((t) => t.album), byPath),
  artist: chain(byText((t) => t.artist), byText((t) => t.album), albumTrackOrder),
  album: chain(byText((t) => t.album), byText(albumArtistOf), albumTrackOrder),
  recent: chain(byNumberDesc(addedTime), byTitle, byPath),
  plays: chain(byNumberDesc((t) => t.play_count), byNumberDesc(lastPlayedTime), byTitle),
  rating: chain(
    byNumberDesc((t) => t.rating),
    byNumberDesc((t) => t.play_count),
    byNumberDesc(lastPlayedTime),
    byTitle,
  ),
  duration: chain(byNumberDesc((t) => t.duration_seconds), byTitle, byPath),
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

// ---------------------------------------------------------------- texts

export function yearRangeLabel(from: string, to: string): string | null {
  const hasFrom = from !== 'all';
  const hasTo = to !== 'all';
  if (hasFrom && hasTo) return from === to ? `Year ${from}` : `${from}\u2013${to}`;
  if (hasTo) return `Up to ${to}`;
  if (hasFrom) return `From ${from}`;
  return null;
}

export function describePlaylistRule(rule: SavedPlaylistRule | { kind: string }): string {
  if (rule.kind !== 'filtered_library') return 'Auto-updating playlist';
  const { search, artist, genre, vibe, year_from, year_to } = rule as SavedPlaylistRule;
  const genreKey = genre ? normalizeGenreKey(genre) : null;
  const parts = [
    search ? `Search: ${search}` : null,
    artist || null,
    genre ? genreLabel(genreKey ?? genre) : null,
    vibe ? vibeLabelOfKey(vibe) : null,
    yearRangeLabel(year_from == null ? 'all' : String(year_from), year_to == null ? 'all' : String(year_to)),
  ];
  const described = joinPresent(parts);
  return described ? `Auto-updating · ${described}` : 'Auto-updating';
}

export const isManualPlaylist = (playlist: SavedPlaylist | null | undefined) => !playlist || !playlist.rule;

export function formatDuration(seconds: number | null | undefined): string {
  if (seconds == null || !(seconds > 0)) return '—';
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

export const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? '' : 's'}`;

export const starLabel = (count: number) => plural(count, 'star');

export const albumTrackCountText = (albums: number, tracks: number) =>
  `${plural(albums, 'album')} · ${plural(tracks, 'track')}`;

const BYTE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

export function formatBytes(value: unknown): string {
  if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) return '—';
  let size = value;
  let unit = 0;
  while (size >= 1024 && unit < BYTE_UNITS.length - 1) {
    size /= 1024;
    unit += 1;
  }
  const digits = size >= 10 || unit === 0 ? 0 : 1;
  return `${size.toFixed(digits)} ${BYTE_UNITS[unit]}`;
}

export function greetingForHour(hour = new Date().getHours()): string {
  if (hour < 5) return 'Late night';
  if (hour < 12) return 'Good morning';
  if (hour < 18) return 'Good afternoon';
  return 'Good evening';
}

export function randomSample<T>(list: readonly T[], size: number, random: () => number = Math.random): T[] {
  const copy = [...list];
  if (copy.length <= size) return copy;
  for (let i = copy.length - 1; i > 0; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy.slice(0, size);
}
