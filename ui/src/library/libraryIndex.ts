// Values derived from the loaded library for the library screens: indexes, filters, ordering and paging.
import type { SavedPlaylist, SavedPlaylistRule, Track } from '../types';
import { AlbumNeighbours, albumArtistOf, albumKeyOf, albumKeyOfTrack, offlineAvailability, type OfflineAvailability } from './albums';
import { plural, yearRangeLabel } from './format';
import { memoizedIn } from './memo';
import { chain, firstInOrder, type Order } from './order';
import { genreKeysOfField, genreLabelsOfField, normalizeGenreKey, parseGenres, trackGenre } from './genres';
import { compareText, sortTime, sortedDistinctTexts, trackComparator } from './listing';
import { PathIndex } from './pathIndex';
import { describePlaylistRule } from './playlistRules';
import { keptSearchTexts, searchNeedle, trimSearch } from './search';
import { CANONICAL_SOURCE_TAGS, parseSourceTags, sourceTagsOfField } from './sourceTags';
import { VIBE_BANDS, vibeKeyOfTrack, vibeLabelOfKey, type VibeBand } from './tempo';
import { patchedWith, perList, readsLibraryFields } from './trackLists';

export const ALL = 'all';

export interface GeneratedPlaylist {
  id: string;
  name: string;
  description: string;
  accent: string;
  tracks: Track[];
  /** How many tracks there are: read this to show the count, as a large list is ordered when first read. */
  trackCount: number;
}

export interface AlbumSummary {
  key: string;
  album: string;
  artist: string | null;
  year: number | null;
  count: number;
  samplePath: string;
  is_vinyl_rip: boolean;
  sourceTagKeys: string[];
  addedAt: string | null;
  offlineAvailability: OfflineAvailability;
}

export interface ArtistSummary {
  artist: string;
  count: number;
  albumCount: number;
  samplePath: string;
  addedAt: string | null;
}

export interface CurrentPlaylist {
  id: string;
  kind: 'manual' | 'smart';
  name: string;
  description: string;
  tracks: Track[];
  saved?: SavedPlaylist;
}

export interface FilterOption {
  value: string;
  label: string;
  count: number;
}

export interface GenreFocusOption {
  key: string;
  label: string;
  count: number;
}

const laterText = (current: string | null, candidate: string | null) =>
  candidate != null && (current === null || current < candidate) ? candidate : current;

function addSourceTagKeys(tags: Set<string>, track: Track) {
  for (const tag of parseSourceTags(track.source_tags)) tags.add(tag.key);
  if (track.is_vinyl_rip) tags.add('vinyl-rip');
}

type IndexedAlbum = AlbumSummary & { tags: Set<string> };

function startAlbum(key: string, track: Track): IndexedAlbum {
  const tags = new Set<string>();
  addSourceTagKeys(tags, track);
  return {
    key,
    album: track.album ?? '',
    artist: albumArtistOf(track),
    year: track.year,
    count: 1,
    samplePath: track.path,
    is_vinyl_rip: track.is_vinyl_rip,
    sourceTagKeys: [],
    addedAt: track.added_at,
    offlineAvailability: 'none',
    tags,
  };
}

function joinAlbum(album: IndexedAlbum, track: Track) {
  album.count += 1;
  addSourceTagKeys(album.tags, track);
  album.addedAt = laterText(album.addedAt, track.added_at);
  album.year ??= track.year;
  album.is_vinyl_rip ||= track.is_vinyl_rip;
}

/** The library's albums in first-met order, all marked as not downloaded (see withOfflineAvailability). */
export function buildAlbumIndex(tracks: readonly Track[]): AlbumSummary[] {
  const albums = new Map<string, IndexedAlbum>();
  // A track known to be in its predecessor's album joins it without its key being worked out.
  const neighbours = new AlbumNeighbours();
  let previous: IndexedAlbum | undefined;
  for (const track of tracks) {
    let album = neighbours.inAlbumOfPrevious(track) ? previous : undefined;
    if (album) {
      // Kept for the album's screens, which pick its tracks by key.
      albumKeyOfTrack.keep(track, album.key);
      joinAlbum(album, track);
    } else {
      const key = albumKeyOfTrack(track);
      album = key === null ? undefined : albums.get(key);
      if (album) joinAlbum(album, track);
      else if (key !== null) albums.set(key, (album = startAlbum(key, track)));
    }
    previous = album;
  }
  return [...albums.values()].map(({ tags, ...album }) => ({ ...album, sourceTagKeys: [...tags].sort(compareText) }));
}

/**
 * The albums with how much of each is downloaded. Kept apart from the grouping, which a change in the
 * downloads leaves as it was; with nothing downloaded the albums come back unchanged.
 */
export function withOfflineAvailability(
  albums: AlbumSummary[],
  tracks: readonly Track[],
  offlinePaths: ReadonlySet<string>,
): AlbumSummary[] {
  if (offlinePaths.size === 0) return albums;
  const downloaded = new Map<string, number>();
  for (const track of tracks) {
    const key = offlinePaths.has(track.path) ? albumKeyOfTrack(track) : null;
    if (key !== null) downloaded.set(key, (downloaded.get(key) ?? 0) + 1);
  }
  return albums.map((album) => ({ ...album, offlineAvailability: offlineAvailability(downloaded.get(album.key) ?? 0, album.count) }));
}

const SOURCE_FILTER_LABELS: Record<string, string> = {
  'vinyl-rip': 'Vinyl rips',
  'cd-rip': 'CD rips',
  'digital-purchase': 'Digital purchases',
};

export function albumSourceFilterOptions(albums: readonly AlbumSummary[]): FilterOption[] {
  const perTag = new Map<string, number>();
  for (const album of albums) for (const tag of album.sourceTagKeys) perTag.set(tag, (perTag.get(tag) ?? 0) + 1);
  const tagOptions = [...perTag]
    .map(([tag, count]) => ({ value: `source:${tag}`, label: SOURCE_FILTER_LABELS[tag] ?? tag, count }))
    .sort((a, b) => compareText(a.label, b.label));
  return [
    { value: ALL, label: 'All sources', count: albums.length },
    { value: 'unassigned', label: 'Unassigned', count: albums.filter((a) => a.sourceTagKeys.length === 0).length },
    ...tagOptions,
  ];
}

const albumOrders: Record<string, Order<AlbumSummary>[]> = {
  artist: [(a, b) => compareText(a.artist, b.artist), (a, b) => compareText(a.album, b.album)],
  recent: [(a, b) => sortTime(b.addedAt) - sortTime(a.addedAt), (a, b) => compareText(a.album, b.album)],
  tracks: [(a, b) => b.count - a.count, (a, b) => compareText(a.album, b.album)],
  album: [(a, b) => compareText(a.album, b.album), (a, b) => compareText(a.artist, b.artist)],
};

export function visibleAlbums(albums: readonly AlbumSummary[], sourceFilter: string, sort: string): AlbumSummary[] {
  const kept = albums.filter((album) => {
    if (sourceFilter === 'unassigned') return album.sourceTagKeys.length === 0;
    if (sourceFilter.startsWith('source:')) return album.sourceTagKeys.includes(sourceFilter.slice('source:'.length));
    return true;
  });
  return kept.sort(chain(...(albumOrders[sort] ?? albumOrders.album), (a, b) => compareText(a.key, b.key)));
}

const byNewest = (a: AlbumSummary, b: AlbumSummary) => (b.addedAt ?? '').localeCompare(a.addedAt ?? '');

/** The five albums added last, without sorting a large library's every album for them. */
export function recentAlbums(albums: readonly AlbumSummary[]): AlbumSummary[] {
  return firstInOrder(
    albums.filter((album) => album.addedAt),
    byNewest,
    5,
  );
}

export interface ArtistIndex {
  all: ArtistSummary[];
  album: ArtistSummary[];
}

type ArtistEntry = ArtistSummary & { albums: Set<string>; lastAlbum: string | null };

/**
 * Artists by name. A library lists an album's tracks together, so a track's artist and album are most
 * often the last track's: those are compared first, and only a new name or album is looked up.
 */
class ArtistTally {
  readonly entries = new Map<string, ArtistEntry>();
  private last: ArtistEntry | null = null;

  add(name: string | null, track: Track, albumKey: string | null) {
    if (!name) return;
    let entry = this.last?.artist === name ? this.last : this.entries.get(name);
    if (!entry) {
      entry = {
        artist: name,
        count: 0,
        albumCount: 0,
        samplePath: track.path,
        addedAt: track.added_at,
        albums: new Set(),
        lastAlbum: null,
      };
      this.entries.set(name, entry);
    }
    this.last = entry;
    entry.count += 1;
    if (albumKey && albumKey !== entry.lastAlbum) {
      entry.albums.add(albumKey);
      entry.lastAlbum = albumKey;
    }
    entry.addedAt = laterText(entry.addedAt, track.added_at);
  }

  summaries(): ArtistSummary[] {
    return [...this.entries.values()].map(({ albums, lastAlbum: _, ...entry }) => ({ ...entry, albumCount: albums.size }));
  }
}

export function buildArtistIndex(tracks: readonly Track[]): ArtistIndex {
  const all = new ArtistTally();
  const album = new ArtistTally();
  for (const track of tracks) {
    const albumKey = albumKeyOfTrack(track);
    all.add(track.artist, track, albumKey);
    album.add(albumArtistOf(track), track, albumKey);
  }
  return { all: all.summaries(), album: album.summaries() };
}

export interface LibraryFigures {
  albums: number;
  artists: number;
}

/**
 * How many albums and artists (by track artist) the indexes list, without building them. It runs before
 * the first frame, so it keeps none of its album keys: the index works them out again after that frame.
 */
export function libraryFigures(tracks: readonly Track[]): LibraryFigures {
  const albums = new Set<string>();
  const artists = new Set<string>();
  const neighbours = new AlbumNeighbours();
  let previous: Track | null = null;
  for (const track of tracks) {
    if (!neighbours.inAlbumOfPrevious(track)) {
      const key = albumKeyOf(track);
      if (key !== null) albums.add(key);
    }
    if (track.artist && track.artist !== previous?.artist) artists.add(track.artist);
    previous = track;
  }
  return { albums: albums.size, artists: artists.size };
}

export function visibleArtists(index: ArtistIndex, browseMode: string, search: string, sort: string): ArtistSummary[] {
  const needle = search.trim().toLowerCase();
  const list = browseMode === 'album' ? index.album : index.all;
  const kept = needle ? list.filter((entry) => entry.artist.toLowerCase().includes(needle)) : [...list];
  const byName = (a: ArtistSummary, b: ArtistSummary) => compareText(a.artist, b.artist);
  const first: Record<string, (a: ArtistSummary, b: ArtistSummary) => number> = {
    tracks: (a, b) => b.count - a.count,
    recent: (a, b) => sortTime(b.addedAt) - sortTime(a.addedAt),
  };
  const lead = first[sort];
  return kept.sort(lead ? (a, b) => lead(a, b) || byName(a, b) : byName);
}

export const artistSummaryFor = (index: ArtistIndex, name: string | null, mode: string) =>
  name === null ? null : ((mode === 'album' ? index.album : index.all).find((entry) => entry.artist === name) ?? null);

export const artistOfTrackInMode = (track: Track, mode: string) => (mode === 'album' ? albumArtistOf(track) : track.artist);

export function artistTracks(tracks: readonly Track[], name: string, mode: string): Track[] {
  return tracks.filter((track) => artistOfTrackInMode(track, mode) === name);
}

export const artistTopTracks = (tracks: readonly Track[]) => [...tracks].sort(trackComparator('plays')).slice(0, 10);

export function currentPlaylistFor(
  selection: { kind: 'manual' | 'smart'; id: string } | null,
  playlists: readonly SavedPlaylist[],
  generated: readonly GeneratedPlaylist[],
  pathIndex: ReadonlyMap<string, Track>,
): CurrentPlaylist | null {
  if (!selection) return null;
  if (selection.kind === 'smart') {
    const found = generated.find((playlist) => playlist.id === selection.id);
    return found ? { id: found.id, kind: 'smart', name: found.name, description: found.description, tracks: found.tracks } : null;
  }
  const saved = playlists.find((playlist) => playlist.id === selection.id);
  if (!saved) return null;
  const tracks = saved.track_paths.map((path) => pathIndex.get(path)).filter((t): t is Track => t !== undefined);
  return {
    id: `manual:${saved.id}`,
    kind: 'manual',
    name: saved.name,
    description: saved.rule ? describePlaylistRule(saved.rule) : plural(tracks.length, 'saved track'),
    tracks,
    saved,
  };
}

export function genreFocusOptions(tracks: readonly Track[]): GenreFocusOption[] {
  const counts = new Map<string, GenreFocusOption>();
  for (const track of tracks) {
    for (const entry of parseGenres(trackGenre(track))) {
      const option = counts.get(entry.key);
      if (option) option.count += 1;
      else counts.set(entry.key, { key: entry.key, label: entry.label, count: 1 });
    }
  }
  return [...counts.values()].sort((a, b) => b.count - a.count || compareText(a.label, b.label));
}

export interface TrackControls {
  search: string;
  sort: string;
  artistFilter: string;
  genreFilter: string;
  vibeFilter: string;
  yearFromFilter: string;
  yearToFilter: string;
  smartGenreFocus: readonly string[];
}

export interface TrackScope {
  playlist: CurrentPlaylist | null;
  selectedAlbumKey: string | null;
  artistTrackFilter: string | null;
  artistTrackFilterMode: string;
}

export function scopedTracks(library: readonly Track[], scope: TrackScope): Track[] {
  let tracks: readonly Track[] = scope.playlist ? scope.playlist.tracks : library;
  if (scope.selectedAlbumKey !== null) tracks = tracks.filter((t) => albumKeyOfTrack(t) === scope.selectedAlbumKey);
  if (scope.artistTrackFilter !== null) {
    tracks = tracks.filter((t) => artistOfTrackInMode(t, scope.artistTrackFilterMode) === scope.artistTrackFilter);
  }
  return tracks as Track[];
}

export interface TrackFilterOptions {
  artists: string[];
  genres: string[];
  vibes: VibeBand[];
  years: string[];
}

export function trackFilterOptions(tracks: readonly Track[]): TrackFilterOptions {
  const vibeKeys = new Set(tracks.map(vibeKeyOfTrack));
  const years = new Set<number>();
  for (const track of tracks) if (track.year != null) years.add(track.year);
  return {
    artists: sortedDistinctTexts(tracks.map((t) => t.artist)),
    genres: sortedDistinctTexts(tracks.flatMap((t) => genreLabelsOfField(trackGenre(t)))),
    vibes: VIBE_BANDS.filter((band) => vibeKeys.has(band.key)),
    years: [...years].sort((a, b) => a - b).map(String),
  };
}

const yearBound = (value: string): number | null => {
  if (value === ALL || value.trim() === '') return null;
  const year = Number(value);
  return Number.isFinite(year) ? year : null;
};

/**
 * A list the track pipeline kept, with the search text of each kept track where they were read (null
 * where no search ran): a narrower search starts from them.
 */
export interface FilteredTracks {
  tracks: Track[];
  texts: readonly string[] | null;
}

/**
 * The pipeline of the track list: focus, filters and search. `texts` are the tracks' search texts, index
 * for index, where a previous pass kept them; a search reads keptSearchTexts of the list otherwise.
 */
export function filterTracks(
  tracks: readonly Track[],
  playlist: CurrentPlaylist | null,
  controls: TrackControls,
  texts: readonly string[] | null = null,
): FilteredTracks {
  const focus = new Set(controls.smartGenreFocus);
  const noPlaylist = playlist === null;
  const steps: ((track: Track) => boolean)[] = [];
  if (playlist?.kind === 'smart' && focus.size > 0) {
    steps.push((t) => genreKeysOfField(trackGenre(t)).some((key) => focus.has(key)));
  }
  if (noPlaylist && controls.artistFilter !== ALL) steps.push((t) => (t.artist ?? '') === controls.artistFilter);
  if (noPlaylist && controls.genreFilter !== ALL) {
    const key = normalizeGenreKey(controls.genreFilter);
    if (key !== null) steps.push((t) => genreKeysOfField(trackGenre(t)).includes(key));
  }
  if (noPlaylist && controls.vibeFilter !== ALL) steps.push((t) => vibeKeyOfTrack(t) === controls.vibeFilter);
  const from = yearBound(controls.yearFromFilter);
  const to = yearBound(controls.yearToFilter);
  if (noPlaylist && (from !== null || to !== null)) {
    steps.push((t) => t.year != null && (from === null || t.year >= from) && (to === null || t.year <= to));
  }
  const needle = searchNeedle(controls.search);
  const searching = playlist?.kind !== 'smart' && needle !== '';
  if (!searching && steps.length === 0) return { tracks: [...tracks], texts };
  // The search texts join their fields with line feeds, which a search of one line cannot hold: a search
  // that holds one matches nothing.
  if (searching && needle.includes('\n')) return { tracks: [], texts: [] };
  const passes = steps.length === 0 ? null : (track: Track) => steps.every((step) => step(track));
  const read = searching ? (texts ?? keptSearchTexts(tracks)) : texts;
  if (read === null) return { tracks: tracks.filter((track) => passes === null || passes(track)), texts: null };
  const kept: Track[] = [];
  const keptTexts: string[] = [];
  for (let i = 0; i < tracks.length; i += 1) {
    const text = read[i];
    if (searching && !text.includes(needle)) continue;
    if (passes !== null && !passes(tracks[i])) continue;
    kept.push(tracks[i]);
    keptTexts.push(text);
  }
  return { tracks: kept, texts: keptTexts };
}

/** Tracks by path, kept per list: the library screens and the player share one. */
/** Tracks by path, kept per list; a patched list's index is its origin's with the new records over it. */
export const keptPathIndex: (tracks: readonly Track[]) => ReadonlyMap<string, Track> = perList(
  (tracks) => PathIndex.of(tracks),
  (field) => field === 'path',
  (index, replaced) => index.withRecords(replaced.values()),
);
export const keptTrackFilterOptions = perList(trackFilterOptions, readsLibraryFields);
/** The album and artist indexes, kept per list: they hold no records and read no user state. */
export const keptAlbumIndex = perList(buildAlbumIndex, readsLibraryFields);
export const keptArtistIndex = perList(buildArtistIndex, readsLibraryFields);
export const keptLibraryFigures = perList(libraryFigures, readsLibraryFields);

/** The user-state fields each order reads; the other orders read none. */
const SORT_USER_FIELDS: Record<string, ReadonlySet<string>> = {
  plays: new Set(['play_count', 'last_played_at']),
  rating: new Set(['rating', 'play_count', 'last_played_at']),
};

const sortsBySortKey = new Map<string, (tracks: readonly Track[]) => Track[]>();

/**
 * The list in the sort's order, kept per list and sort; callers copy before changing it. A list patched
 * in fields the order does not read keeps the order of the list it came from, with the new records.
 */
export function sortedTracks(tracks: readonly Track[], sort: string): Track[] {
  return memoizedIn(sortsBySortKey, sort, sorterOf)(tracks);
}

function sorterOf(sort: string) {
  const userFields = SORT_USER_FIELDS[sort];
  return perList(
    (list) => [...list].sort(trackComparator(sort)),
    (field) => readsLibraryFields(field) || (userFields?.has(field) ?? false),
    patchedWith,
  );
}

export function listTracks(filtered: readonly Track[], playlist: CurrentPlaylist | null, sort: string): Track[] {
  return playlist ? [...filtered] : [...filtered].sort(trackComparator(sort));
}

/** For each listed row of a manual playlist, the index of the playlist entry it stands for (-1 when none). */
export function playlistSourceIndices(listed: readonly Track[], playlist: CurrentPlaylist | null): number[] {
  if (playlist?.kind !== 'manual') return [];
  const positions = new Map<string, number[]>();
  playlist.tracks.forEach((track, index) => {
    const list = positions.get(track.path) ?? [];
    list.push(index);
    positions.set(track.path, list);
  });
  const seen = new Map<string, number>();
  return listed.map((track) => {
    const n = seen.get(track.path) ?? 0;
    seen.set(track.path, n + 1);
    return positions.get(track.path)?.[n] ?? -1;
  });
}

export interface TrackPage {
  totalTracks: number;
  pageCount: number;
  pageStartIndex: number;
  tracks: Track[];
  sourceIndices: number[];
}

export function pageOf(listed: readonly Track[], sourceIndices: readonly number[], page: number, pageSize: number): TrackPage {
  const pageCount = Math.max(1, Math.ceil(listed.length / pageSize));
  const pageStartIndex = (page - 1) * pageSize;
  const end = pageStartIndex + pageSize;
  return {
    totalTracks: listed.length,
    pageCount,
    pageStartIndex,
    tracks: listed.slice(pageStartIndex, end),
    sourceIndices: sourceIndices.slice(pageStartIndex, end),
  };
}

export const hasTrackFilters = (playlist: CurrentPlaylist | null, c: TrackControls) =>
  playlist === null &&
  (c.artistFilter !== ALL || c.genreFilter !== ALL || c.vibeFilter !== ALL || yearRangeLabel(c.yearFromFilter, c.yearToFilter) !== null);

export function trackFilterSummary(playlist: CurrentPlaylist | null, c: TrackControls): string | null {
  if (playlist !== null) return null;
  const parts = [
    c.artistFilter !== ALL ? c.artistFilter : null,
    c.genreFilter !== ALL ? c.genreFilter : null,
    c.vibeFilter !== ALL ? vibeLabelOfKey(c.vibeFilter) : null,
    yearRangeLabel(c.yearFromFilter, c.yearToFilter),
  ].filter((part): part is string => part !== null && part !== '');
  return parts.length ? parts.join(' · ') : null;
}

export const availableGenres = (tracks: readonly Track[]) =>
  sortedDistinctTexts(tracks.flatMap((track) => genreLabelsOfField(trackGenre(track))));

export const availableSourceTags = (tracks: readonly Track[], sourceTagOptions: readonly string[]) =>
  sortedDistinctTexts([...CANONICAL_SOURCE_TAGS, ...sourceTagOptions, ...tracks.flatMap((track) => sourceTagsOfField(track.source_tags))]);

export interface ViewRuleInputs {
  view: string;
  playlist: CurrentPlaylist | null;
  controls: TrackControls;
  artistTrackFilter: string | null;
  artistTrackFilterMode: string;
}

export function viewRule({ view, playlist, controls, artistTrackFilter, artistTrackFilterMode }: ViewRuleInputs): SavedPlaylistRule | null {
  if (view !== 'tracks' || playlist !== null) return null;
  const search = trimSearch(controls.search) || null;
  const artist =
    controls.artistFilter !== ALL
      ? controls.artistFilter
      : artistTrackFilter !== null && artistTrackFilterMode === 'all'
        ? artistTrackFilter
        : null;
  const rule: SavedPlaylistRule = {
    kind: 'filtered_library',
    search,
    artist,
    genre: controls.genreFilter !== ALL ? controls.genreFilter : null,
    vibe: controls.vibeFilter !== ALL ? controls.vibeFilter : null,
    year_from: yearBound(controls.yearFromFilter),
    year_to: yearBound(controls.yearToFilter),
  };
  const { kind: _kind, ...criteria } = rule;
  return Object.values(criteria).every((value) => value === null) ? null : rule;
}

/** Year bounds never cross: moving one past the other drags the other along. */
export function withYearFrom(value: string, yearTo: string): { yearFrom: string; yearTo: string } {
  const crosses = value !== ALL && yearTo !== ALL && Number(value) > Number(yearTo);
  return { yearFrom: value, yearTo: crosses ? value : yearTo };
}

export function withYearTo(value: string, yearFrom: string): { yearFrom: string; yearTo: string } {
  const crosses = value !== ALL && yearFrom !== ALL && Number(value) < Number(yearFrom);
  return { yearFrom: crosses ? value : yearFrom, yearTo: value };
}

export const toggledFocus = (focus: readonly string[], key: string) =>
  focus.includes(key) ? focus.filter((k) => k !== key) : [...focus, key];
