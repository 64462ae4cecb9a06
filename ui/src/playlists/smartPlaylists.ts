// Playlists generated in the page from the library: ratings, favourites, history, decade-and-genre
// signatures and tempo mixes, plus the seasonal filter that keeps holiday music in its season.
import type { Track } from '../types';
import { genreKeysOfField, genreLabel, parseGenres, trackGenre } from '../library/genres';
import { addedTime, lastPlayedTime } from '../library/listing';
import { memoizedIn } from '../library/memo';
import { chain, firstInOrder, placeAfterEquals, type Order } from '../library/order';
import { perTrack } from '../library/perTrack';
import { vibeKeyOfTrack } from '../library/tempo';
import { patchOrigin, SEARCHED_REPLACEMENTS, USER_STATE_FIELDS, withReplaced } from '../library/trackLists';
import type { GeneratedPlaylist } from '../library/libraryIndex';

export type { GeneratedPlaylist };

export interface PlaylistSection {
  id: string;
  title: string;
  playlists: GeneratedPlaylist[];
}

// ---------------------------------------------------------------- seasons

export type Season = 'christmas' | 'halloween';

const BEYOND_ASCII = /[\u0080-\uffff]/;
const isPlainAscii = (text: string) => !BEYOND_ASCII.test(text);

/** Canonical decomposition with the combining accents removed. */
const stripAccents = (text: string) => text.normalize('NFD').replace(/[\u0300-\u036f]/g, '');

/** stripAccents, with plain ASCII text taken as it is. */
const withoutAccents = (text: string) => (isPlainAscii(text) ? text : stripAccents(text));

/** withoutAccents, lower-cased. */
const fold = (text: string | null | undefined) => withoutAccents(text ?? '').toLowerCase();

const CHRISTMAS_TITLE_WORDS = [
  'christmas',
  'xmas',
  'yuletide',
  'mistletoe',
  'santa',
  'jingle bell',
  'silent night',
  'winter wonderland',
  'rudolph',
  'deck the hall',
  'joy to the world',
  'little drummer',
  'away in a manger',
];
const HALLOWEEN_TITLE_WORDS = ['halloween', 'trick or treat', 'monster mash'];

interface SeasonRule {
  season: Season;
  genres: string[];
  /** Matches a text without accents (withoutAccents) that contains any of the rule's title words in any case. */
  titleWords: RegExp;
  /**
   * Matches every text with accents that titleWords matches once they are taken off, and few others: a
   * title it does not match is never decomposed, which costs more than this test.
   */
  mayHoldTitleWords: RegExp;
  albumWords: string[];
}

// One pattern tests every word in one pass over a title: every track's title is read. It ignores case, so
// that a title is tested without its accents but without a lower-cased copy (the words are plain ASCII, and
// a letter that lower-cases to one, such as the Kelvin sign, is one after decomposition already).
const containingAnyOf = (words: readonly string[]) => new RegExp(words.map((w) => w.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|'), 'i');

// Taking accents off turns a letter other than ASCII into its ASCII base or leaves it as it is, and drops
// a combining accent; ASCII stays. So where a text without accents holds a word, the text with them holds
// the word's letters in turn, each one the letter itself or one other than ASCII, with nothing between
// them but letters other than ASCII. (The words are ASCII letters and spaces.)
const containingAnyWithAccents = (words: readonly string[]) =>
  new RegExp(words.map((w) => [...w].map((c) => `[${c}\\u0080-\\uffff]`).join('[\\u0080-\\uffff]*')).join('|'), 'i');

const seasonRule = (season: Season, genres: string[], titleWords: readonly string[], albumWords: string[]): SeasonRule => ({
  season,
  genres,
  titleWords: containingAnyOf(titleWords),
  mayHoldTitleWords: containingAnyWithAccents(titleWords),
  albumWords,
});

const SEASON_RULES: SeasonRule[] = [
  seasonRule('christmas', ['christmas', 'holiday', 'xmas'], CHRISTMAS_TITLE_WORDS, [...CHRISTMAS_TITLE_WORDS, 'holiday', 'noel']),
  seasonRule('halloween', ['halloween'], HALLOWEEN_TITLE_WORDS, [...HALLOWEEN_TITLE_WORDS, 'spooky']),
];

// Genre fields and album names repeat over many tracks, so the rules each one matches are found once.
const rulesOfGenreField = new Map<string | null, readonly boolean[]>();
const rulesOfAlbum = new Map<string | null | undefined, readonly boolean[]>();

const rulesMatchingGenreField = (field: string | null) => {
  const genres = parseGenres(field);
  return SEASON_RULES.map((r) => genres.some((genre) => r.genres.includes(genre.key)));
};
const rulesMatchingAlbum = (name: string | null | undefined) => {
  const album = fold(name);
  return SEASON_RULES.map((r) => r.albumWords.some((w) => album.includes(w)));
};

export const seasonOf = perTrack((track): Season | null => {
  const byGenre = memoizedIn(rulesOfGenreField, trackGenre(track), rulesMatchingGenreField);
  const byAlbum = memoizedIn(rulesOfAlbum, track.album, rulesMatchingAlbum);
  const title = track.title ?? '';
  const plain = isPlainAscii(title);
  let bare: string | null = null;
  for (let i = 0; i < SEASON_RULES.length; i += 1) {
    const { season, titleWords, mayHoldTitleWords } = SEASON_RULES[i];
    if (byGenre[i] || byAlbum[i]) return season;
    if (plain ? titleWords.test(title) : mayHoldTitleWords.test(title) && titleWords.test((bare ??= stripAccents(title)))) return season;
  }
  return null;
});

/** Halloween is October; Christmas runs from 15 November to 6 January, on the local calendar. */
export function isSeasonActive(season: Season, date: Date = new Date()): boolean {
  const month = date.getMonth() + 1;
  const day = date.getDate();
  if (season === 'halloween') return month === 10;
  return month === 12 || (month === 11 && day >= 15) || (month === 1 && day <= 6);
}

export function filterInSeason(tracks: readonly Track[], date: Date = new Date()): Track[] {
  return tracks.filter((track) => {
    const season = seasonOf(track);
    return season === null || isSeasonActive(season, date);
  });
}

// ---------------------------------------------------------------- genre families and mixes

export const GENRE_FAMILIES: readonly { family: string; hints: readonly string[] }[] = [
  {
    family: 'ambient_chill',
    hints: ['ambient', 'downtempo', 'chill', 'chillout', 'lounge', 'new age', 'trip hop', 'trip-hop', 'lo-fi', 'lofi', 'chillwave'],
  },
  {
    family: 'acoustic_folk',
    hints: [
      'folk',
      'acoustic',
      'americana',
      'singer songwriter',
      'singer-songwriter',
      'alt country',
      'alt-country',
      'country folk',
      'contemporary folk',
      'country',
    ],
  },
  { family: 'soul_rnb', hints: ['soul', 'neo soul', 'neo-soul', 'r&b', 'quiet storm', 'contemporary r&b', 'funk'] },
  { family: 'jazz_blues', hints: ['jazz', 'blues', 'bossa', 'bossa nova', 'vocal jazz', 'smooth jazz', 'bebop'] },
  { family: 'indie_alt', hints: ['indie', 'alternative', 'dream pop', 'shoegaze', 'art pop', 'bedroom pop', 'indie pop', 'indietronica'] },
  {
    family: 'pop_mainstream',
    hints: ['pop', 'electropop', 'synthpop', 'synth pop', 'teen pop', 'adult contemporary', 'dance pop', 'dance-pop'],
  },
  { family: 'dance_electronic', hints: ['electronic', 'edm', 'techno', 'electro', 'trance', 'drum and bass', 'dubstep', 'synthwave'] },
  { family: 'house_disco', hints: ['house', 'deep house', 'disco', 'nu disco', 'funky house'] },
  { family: 'hip_hop_rap', hints: ['hip hop', 'hip-hop', 'rap', 'trap', 'grime'] },
  { family: 'rock_classic', hints: ['rock', 'classic rock', 'soft rock', 'heartland rock', 'yacht rock', 'pop rock'] },
  { family: 'rock_hard', hints: ['hard rock', 'grunge', 'garage rock', 'arena rock'] },
  { family: 'metal_punk', hints: ['metal', 'punk', 'hardcore', 'industrial metal', 'screamo'] },
  { family: 'latin_global', hints: ['latin', 'reggaeton', 'brazilian', 'afrobeats', 'world', 'salsa', 'bachata', 'cumbia'] },
  { family: 'orchestral_cinematic', hints: ['soundtrack', 'score', 'orchestral', 'cinematic', 'classical', 'classical crossover'] },
];

export interface MixProfile {
  preferredVibes: readonly string[];
  supportingVibes: readonly string[];
  strongBoostFamilies: readonly string[];
  softBoostFamilies: readonly string[];
  softPenaltyFamilies: readonly string[];
  hardVetoFamilies: readonly string[];
  minimumGenreWeight: number | null;
}

export type MixName = 'wind_down' | 'cruise_and_groove' | 'lift_and_energy' | 'get_on_your_feet';

export const MIX_PROFILES: Record<MixName, MixProfile> = {
  wind_down: {
    preferredVibes: ['slowdown'],
    supportingVibes: [],
    strongBoostFamilies: ['ambient_chill', 'acoustic_folk', 'soul_rnb', 'jazz_blues'],
    softBoostFamilies: ['indie_alt', 'pop_mainstream'],
    softPenaltyFamilies: ['dance_electronic', 'hip_hop_rap', 'rock_hard', 'orchestral_cinematic'],
    hardVetoFamilies: ['metal_punk'],
    minimumGenreWeight: 2,
  },
  cruise_and_groove: {
    preferredVibes: ['cruise', 'groove'],
    supportingVibes: ['slowdown'],
    strongBoostFamilies: ['soul_rnb', 'jazz_blues', 'house_disco', 'ambient_chill'],
    softBoostFamilies: ['indie_alt', 'pop_mainstream', 'latin_global', 'dance_electronic'],
    softPenaltyFamilies: ['metal_punk', 'rock_hard', 'orchestral_cinematic'],
    hardVetoFamilies: [],
    minimumGenreWeight: null,
  },
  lift_and_energy: {
    preferredVibes: ['lift', 'energy'],
    supportingVibes: ['groove'],
    strongBoostFamilies: ['pop_mainstream', 'indie_alt', 'dance_electronic', 'house_disco'],
    softBoostFamilies: ['rock_classic', 'latin_global', 'soul_rnb'],
    softPenaltyFamilies: ['ambient_chill', 'jazz_blues', 'orchestral_cinematic'],
    hardVetoFamilies: [],
    minimumGenreWeight: null,
  },
  get_on_your_feet: {
    preferredVibes: ['energy', 'chaos'],
    supportingVibes: ['lift'],
    strongBoostFamilies: ['dance_electronic', 'house_disco', 'pop_mainstream', 'latin_global', 'hip_hop_rap'],
    softBoostFamilies: ['rock_classic', 'indie_alt', 'soul_rnb'],
    softPenaltyFamilies: ['ambient_chill', 'acoustic_folk', 'jazz_blues', 'orchestral_cinematic'],
    hardVetoFamilies: [],
    minimumGenreWeight: null,
  },
};

// Libraries repeat a few genre fields over thousands of tracks, so each field's families are found once.
const familiesByGenreField = new Map<string | null, readonly string[]>();

/** Families whose hints equal, contain or are contained in one of the track's genre keys. */
export function trackFamilies(track: Track): readonly string[] {
  return memoizedIn(familiesByGenreField, trackGenre(track), familiesOfGenreField);
}

const familiesOfGenreField = (field: string | null) => familiesOfGenreKeys(genreKeysOfField(field));

function familiesOfGenreKeys(keys: readonly string[]): string[] {
  const families: string[] = [];
  for (const key of keys) {
    for (const { family, hints } of GENRE_FAMILIES) {
      if (families.includes(family)) continue;
      if (hints.some((hint) => key.includes(hint) || hint.includes(key))) families.push(family);
    }
  }
  return families;
}

export function familyWeight(families: readonly string[], profile: MixProfile): number {
  return families.reduce((sum, family) => {
    if (profile.strongBoostFamilies.includes(family)) return sum + 4;
    if (profile.softBoostFamilies.includes(family)) return sum + 2;
    if (profile.softPenaltyFamilies.includes(family)) return sum - 3;
    return sum;
  }, 0);
}

export interface MixScore {
  eligible: boolean;
  score: number;
  vibe: string | null;
  families: readonly string[];
}

/** Four or five stars. */
const isWellRated = (track: Track) => (track.rating ?? 0) >= 4;

/** The track's score in a mix, or null when it does not belong there. */
function mixScore(track: Track, profile: MixProfile, vibe: string | null, families: readonly string[]): number | null {
  if (vibe === null) return null;
  const preferred = profile.preferredVibes.includes(vibe);
  if (!preferred && !profile.supportingVibes.includes(vibe)) return null;
  if (families.some((family) => profile.hardVetoFamilies.includes(family))) return null;
  const weight = familyWeight(families, profile);
  if (profile.minimumGenreWeight !== null && weight < profile.minimumGenreWeight) return null;
  return (preferred ? 6 : 3) + weight + (isWellRated(track) ? 1 : 0) + ((track.play_count ?? 0) >= 5 ? 1 : 0) + (track.is_favorite ? 1 : 0);
}

export function scoreForMix(track: Track, mix: MixName): MixScore {
  const vibe = vibeKeyOfTrack(track);
  const families = trackFamilies(track);
  const score = mixScore(track, MIX_PROFILES[mix], vibe, families);
  return score === null ? { eligible: false, score: -Infinity, vibe, families } : { eligible: true, score, vibe, families };
}

// ---------------------------------------------------------------- accents and orders

const PLAYLIST_ACCENTS = [
  'linear-gradient(135deg, #5b7cff, #b667ff)',
  'linear-gradient(135deg, #ff7a59, #ffb74a)',
  'linear-gradient(135deg, #00b8a9, #5b7cff)',
  'linear-gradient(135deg, #ff5fa2, #ff7a59)',
  'linear-gradient(135deg, #6dd5ed, #2193b0)',
  'linear-gradient(135deg, #c471f5, #fa71cd)',
  'linear-gradient(135deg, #f7971e, #ffd200)',
  'linear-gradient(135deg, #11998e, #38ef7d)',
];

export const playlistAccent = (index: number) => PLAYLIST_ACCENTS[((index % 8) + 8) % 8];

// Titles here are ordered with case and accents counting.
const defaultCollator = new Intl.Collator();
const byTitle: Order<Track> = (a, b) => defaultCollator.compare(a.title ?? '', b.title ?? '');
const desc =
  (field: (t: Track) => number | null | undefined): Order<Track> =>
  (a, b) =>
    (field(b) ?? 0) - (field(a) ?? 0);

/** Missing (or unreadable) times, read as 0, sort last whichever the direction. */
function compareTimes(x: number, y: number, direction: 'asc' | 'desc'): number {
  if (x === 0 || y === 0) return x === y ? 0 : x === 0 ? 1 : -1;
  return direction === 'asc' ? x - y : y - x;
}
const byTime =
  (time: (t: Track) => number, direction: 'asc' | 'desc'): Order<Track> =>
  (a, b) =>
    compareTimes(time(a), time(b), direction);

/**
 * Ranks of texts in the default collation, texts the collator finds equal sharing one: the distinct texts
 * are put in order once, so that a long sort compares numbers instead of asking the collator each time.
 */
function collationRanks(texts: readonly string[]): Map<string, number> {
  const distinct = [...new Set(texts)].sort(defaultCollator.compare);
  const ranks = new Map<string, number>();
  distinct.forEach((text, i) => {
    const equalsPrevious = i > 0 && defaultCollator.compare(distinct[i - 1], text) === 0;
    ranks.set(text, equalsPrevious ? (ranks.get(distinct[i - 1]) as number) : i);
  });
  return ranks;
}

/**
 * Sorts `items` in place as a stable sort in `order` and then `tieBreak` would, calling the slower
 * `tieBreak` only within runs of items that `order` finds equal.
 */
function sortThenWithinTies<T>(items: T[], order: Order<T>, tieBreak: Order<T>): T[] {
  items.sort(order);
  for (let start = 0; start < items.length;) {
    let end = start + 1;
    while (end < items.length && order(items[start], items[end]) === 0) end += 1;
    if (end - start > 1) items.splice(start, end - start, ...items.slice(start, end).sort(tieBreak));
    start = end;
  }
  return items;
}

const rating = (t: Track) => t.rating;
const plays = (t: Track) => t.play_count;
const lastPlayed = lastPlayedTime;

// ---------------------------------------------------------------- round robin and signatures

/** Interleaves albums so that one long album cannot fill a playlist on its own. */
export function roundRobinByAlbum(tracks: readonly Track[], limit: number): Track[] {
  const groups = new Map<string, Track[]>();
  for (let index = 0; index < tracks.length; index += 1) {
    const track = tracks[index];
    const album = track.album?.trim() ?? '';
    const key = album ? `a\0${album}\0${(track.album_artist ?? track.artist ?? '').trim()}` : `t\0${index}`;
    const group = groups.get(key);
    if (group) group.push(track);
    else if (groups.size === limit)
      break; // the first round alone fills the list: later albums never get a turn
    else groups.set(key, [track]);
  }
  const result: Track[] = [];
  for (let pass = 0; result.length < limit; pass += 1) {
    let took = false;
    for (const group of groups.values()) {
      if (result.length >= limit) break;
      if (pass < group.length) {
        result.push(group[pass]);
        took = true;
      }
    }
    if (!took) break;
  }
  return result;
}

const SIGNATURE_MIN_TRACKS = 12;
const SIGNATURE_MIN_ARTISTS = 4;
const SIGNATURE_MIN_ALBUMS = 3;
const SIGNATURE_LIMIT = 4;
const PLAYLIST_CAP = 50;

const decadeOf = (year: number | null) => (year === null || year < 1000 || year > 2999 ? null : Math.floor(year / 10) * 10);

const distinctPaths = (tracks: readonly Track[]) => {
  const seen = new Set<string>();
  return tracks.filter((track) => !seen.has(track.path) && seen.add(track.path));
};

interface SignatureCandidate {
  id: string;
  label: string;
  description: string;
  decade: number;
  genreKey: string;
  /** The playlist's tracks, ranked when first asked for. */
  tracks: () => Track[];
  trackCount: number;
  counts: SignatureCounts;
  score: number;
}

/** What a signature playlist counts of its tracks: artists and albums (which user state never changes), and two counts of user state. */
interface SignatureCounts {
  artists: number;
  albums: number;
  favourites: number;
  wellRated: number;
}

// Each group is sorted by these facts read once per track: a group of thousands is compared some ten
// times as often as it has tracks.
interface RankFacts {
  track: Track;
  rating: number;
  favourite: number;
  plays: number;
  lastPlayed: number;
}

const bySignatureRank = (a: RankFacts, b: RankFacts) =>
  b.rating - a.rating ||
  b.favourite - a.favourite ||
  b.plays - a.plays ||
  compareTimes(a.lastPlayed, b.lastPlayed, 'desc') ||
  byTitle(a.track, b.track);

function rankedForSignature(members: readonly Track[]): Track[] {
  const facts = members.map((track) => ({
    track,
    rating: track.rating ?? 0,
    favourite: Number(track.is_favorite),
    plays: track.play_count ?? 0,
    lastPlayed: lastPlayed(track),
  }));
  return facts.sort(bySignatureRank).map((fact) => fact.track);
}

// Genre fields repeat over many tracks; each one's distinct genre keys are listed once.
const distinctKeysOfField = new Map<string | null, readonly string[]>();
const distinctKeysOf = (field: string | null) => [...new Set(genreKeysOfField(field))];
const distinctGenreKeys = (field: string | null): readonly string[] => memoizedIn(distinctKeysOfField, field, distinctKeysOf);

/** The tracks of one decade and genre, and the signature playlist they make, if they make one. */
interface SignatureGroup {
  decade: number;
  genreKey: string;
  members: Track[];
  /** Whether the members list a path more than once (a server's library can): they are then told apart by path. */
  pathsRepeat: boolean;
  candidate: SignatureCandidate | null;
}

const signatureIdsOf = (track: Track): string[] => {
  const decade = decadeOf(track.year);
  return decade === null ? [] : distinctGenreKeys(trackGenre(track)).map((genreKey) => `${decade}:${genreKey}`);
};

function signatureCandidate(group: Omit<SignatureGroup, 'candidate'>): SignatureCandidate | null {
  const { members, pathsRepeat } = group;
  // Members keep the library's order, where an album's tracks stand together: one with its predecessor's
  // artist or album adds nothing to the counts, so only the others are looked up.
  const artists = new Set<string>();
  const albums = new Set<string>();
  let previous: Track | null = null;
  for (const t of members) {
    if (!previous || t.artist !== previous.artist) {
      const name = t.artist?.trim() ?? '';
      if (name !== '') artists.add(name);
    }
    const albumArtist = t.album_artist ?? t.artist;
    if (!previous || t.album !== previous.album || albumArtist !== (previous.album_artist ?? previous.artist)) {
      albums.add(`${t.album ?? ''}\0${albumArtist ?? ''}`);
    }
    previous = t;
  }
  if (members.length < SIGNATURE_MIN_TRACKS || artists.size < SIGNATURE_MIN_ARTISTS || albums.size < SIGNATURE_MIN_ALBUMS) {
    return null;
  }
  // Which of a repeated path's records counts depends on the ranking; otherwise the members are counted as
  // they are, and ranked only when the playlist's tracks are read.
  const counted = pathsRepeat ? distinctPaths(rankedForSignature(members)) : members;
  return candidateOf(group, counted, {
    artists: artists.size,
    albums: albums.size,
    favourites: counted.filter((t) => t.is_favorite).length,
    wellRated: counted.filter(isWellRated).length,
  });
}

function candidateOf(
  { decade, genreKey, members, pathsRepeat }: Omit<SignatureGroup, 'candidate'>,
  counted: readonly Track[],
  counts: SignatureCounts,
): SignatureCandidate {
  let tracks: Track[] | null = null;
  return {
    id: `signature:${decade}:${genreKey}`,
    label: `${decade}s ${genreLabel(genreKey)}`,
    description: `${counted.length} matching tracks · ${counts.artists} artists · ${counts.albums} albums`,
    decade,
    genreKey,
    tracks: () => (tracks ??= roundRobinByAlbum(pathsRepeat ? counted : rankedForSignature(members), PLAYLIST_CAP)),
    trackCount: counted.length,
    counts,
    score: counted.length + 2.4 * counts.artists + 1.4 * counts.albums + 0.8 * counts.favourites + 0.6 * counts.wellRated,
  };
}

/**
 * `group` after some of its members were replaced by copies that differ in user state only. Which tracks it
 * holds, their artists and albums, and so whether it makes a playlist, stay; its counts of user state move
 * by what the replaced members changed, so an edit does not count a group of thousands again. A group that
 * lists a path twice is counted again: which record of the path counts follows the ranking.
 */
function patchedGroup(group: SignatureGroup, replaced: ReadonlyMap<Track, Track>): SignatureGroup {
  if (group.pathsRepeat) {
    const members = withReplaced(group.members, replaced);
    return { ...group, members, candidate: signatureCandidate({ ...group, members }) };
  }
  const counts = group.candidate && { ...group.candidate.counts };
  const members = withReplaced(group.members, replaced, (old, track) => {
    if (!counts) return;
    counts.favourites += Number(!!track.is_favorite) - Number(!!old.is_favorite);
    counts.wellRated += Number(isWellRated(track)) - Number(isWellRated(old));
  });
  const patched = { ...group, members };
  return { ...patched, candidate: counts && candidateOf(patched, members, counts) };
}

const repeatsAPath = (tracks: readonly Track[]) => new Set(tracks.map((track) => track.path)).size !== tracks.length;

function signatureGroups(tracks: readonly Track[]): Map<string, SignatureGroup> {
  const groups = new Map<string, SignatureGroup>();
  // A library repeats a few genre fields over thousands of tracks: the groups of a decade and a field are
  // looked up once, not once per track.
  const groupsOf = new Map<number, Map<string | null, SignatureGroup[]>>();
  const groupsFor = (decade: number, field: string | null) =>
    distinctGenreKeys(field).map((genreKey) => {
      const id = `${decade}:${genreKey}`;
      return groups.get(id) ?? groups.set(id, { decade, genreKey, members: [], pathsRepeat: false, candidate: null }).get(id)!;
    });
  for (const track of tracks) {
    const decade = decadeOf(track.year);
    if (decade === null) continue;
    const fields = groupsOf.get(decade) ?? groupsOf.set(decade, new Map()).get(decade)!;
    for (const group of memoizedIn(fields, trackGenre(track), (field) => groupsFor(decade, field))) group.members.push(track);
  }
  // Repeats are looked for in each group: sets of a group's paths take the engine half as long to fill as
  // one of the whole library's, and a group without any is counted as it is.
  for (const group of groups.values()) {
    group.pathsRepeat = repeatsAPath(group.members);
    group.candidate = signatureCandidate(group);
  }
  return groups;
}

/** `groups` after some of their tracks were replaced (old → new) by copies that differ in user state only. */
function patchedSignatureGroups(groups: ReadonlyMap<string, SignatureGroup>, replaced: ReadonlyMap<Track, Track>) {
  const patched = new Map(groups);
  const touched = new Set([...replaced.keys()].flatMap(signatureIdsOf));
  for (const id of touched) {
    const group = patched.get(id);
    if (group) patched.set(id, patchedGroup(group, replaced));
  }
  return patched;
}

export function buildLibrarySignatures(
  tracks: readonly Track[],
  firstAccentIndex: number,
): { playlists: GeneratedPlaylist[]; nextAccentIndex: number } {
  return signaturePlaylists(signatureGroups(tracks), firstAccentIndex);
}

function signaturePlaylists(
  groups: ReadonlyMap<string, SignatureGroup>,
  firstAccentIndex: number,
): { playlists: GeneratedPlaylist[]; nextAccentIndex: number } {
  const candidates: SignatureCandidate[] = [];
  for (const { candidate } of groups.values()) if (candidate) candidates.push(candidate);
  candidates.sort((a, b) => b.score - a.score || b.trackCount - a.trackCount || defaultCollator.compare(a.label, b.label));

  // Prefer variety: first new genre and new decade, then a new genre, then anything.
  const picked: SignatureCandidate[] = [];
  const usedGenres = new Set<string>();
  const usedDecades = new Set<number>();
  const passes: ((c: SignatureCandidate) => boolean)[] = [
    (c) => !usedGenres.has(c.genreKey) && !usedDecades.has(c.decade),
    (c) => !usedGenres.has(c.genreKey),
    () => true,
  ];
  for (const accepts of passes) {
    for (const candidate of candidates) {
      if (picked.length >= SIGNATURE_LIMIT) break;
      if (picked.includes(candidate) || !accepts(candidate)) continue;
      picked.push(candidate);
      usedGenres.add(candidate.genreKey);
      usedDecades.add(candidate.decade);
    }
  }
  return {
    playlists: picked.map((c, n) =>
      withAccent(
        onDemand({ id: c.id, name: c.label, description: c.description }, Math.min(PLAYLIST_CAP, c.trackCount), c.tracks),
        playlistAccent(firstAccentIndex + n),
      ),
    ),
    nextAccentIndex: firstAccentIndex + picked.length,
  };
}

// ---------------------------------------------------------------- the generated playlists

const REDISCOVERY_AGE_MS = 30 * 86400000;
const MIX_MINIMUM = 8;

// A mix is sorted by these facts, read once per track: it is compared some twenty times as often as it has
// tracks. Titles, the slowest order, are compared only among tracks equal in everything else, and tracks
// equal in that too keep their order in the library.
interface MixFacts {
  track: Track;
  /** The track's position in the tracks the mix was made from. */
  index: number;
  score: number;
  rating: number;
  plays: number;
  lastPlayed: number;
}

const descending =
  (field: 'rating' | 'plays'): Order<MixFacts> =>
  (a, b) =>
    b[field] - a[field];
const byLastPlayed =
  (direction: 'asc' | 'desc'): Order<MixFacts> =>
  (a, b) =>
    compareTimes(a.lastPlayed, b.lastPlayed, direction);

interface MixPlaylist {
  id: string;
  name: string;
  mix: MixName;
  /** The score, then the orders after it; the title and the library order come last. */
  order: Order<MixFacts>;
  description: string;
}

const mixOrder = (...tieBreak: Order<MixFacts>[]) => chain<MixFacts>((a, b) => b.score - a.score || 0, ...tieBreak);
const byTitleThenIndex: Order<MixFacts> = (a, b) => byTitle(a.track, b.track) || a.index - b.index;

const MIXES: MixPlaylist[] = [
  {
    id: 'vibes:wind-down',
    name: 'Wind down',
    mix: 'wind_down',
    order: mixOrder(descending('rating'), byLastPlayed('asc')),
    description: 'Slower songs to help the room exhale',
  },
  {
    id: 'vibes:cruise-and-groove',
    name: 'Cruise & groove',
    mix: 'cruise_and_groove',
    order: mixOrder(descending('rating'), byLastPlayed('asc')),
    description: 'Easy motion, warm rhythm, no rush',
  },
  {
    id: 'vibes:lift-and-energy',
    name: 'Lift & energy',
    mix: 'lift_and_energy',
    order: mixOrder(descending('rating'), descending('plays')),
    description: 'Bright momentum when you want to feel lighter',
  },
  {
    id: 'vibes:get-on-your-feet',
    name: 'Get on your feet',
    mix: 'get_on_your_feet',
    order: mixOrder(descending('rating'), descending('plays')),
    description: 'The ones that make standing still unlikely',
  },
];

/** The facts a mix orders `track` by; null when it is not in the mix (which user state never decides). */
function mixFacts(track: Track, index: number, mix: MixPlaylist): MixFacts | null {
  // A track without a tempo is in no mix: its genre families are not looked up.
  const vibe = vibeKeyOfTrack(track);
  const score = vibe === null ? null : mixScore(track, MIX_PROFILES[mix.mix], vibe, trackFamilies(track));
  if (score === null) return null;
  return { track, index, score, rating: track.rating ?? 0, plays: track.play_count ?? 0, lastPlayed: lastPlayed(track) };
}

/** A mix's tracks: which they are is known at once, their order is worked out when first asked for. */
class MixList {
  private constructor(
    private readonly mix: MixPlaylist,
    private facts: MixFacts[],
    private sorted: boolean,
  ) {}

  /** The mix's tracks of `tracks`. */
  static of(tracks: readonly Track[], mix: MixPlaylist): MixList {
    const scored: MixFacts[] = [];
    tracks.forEach((track, index) => {
      const facts = mixFacts(track, index, mix);
      if (facts) scored.push(facts);
    });
    return new MixList(mix, scored, false);
  }

  /**
   * This list after the tracks it was made from had some records replaced by copies that differ in user
   * state only: in order, the replaced tracks move to their new places; not yet in order, their facts are
   * read again where they stand. Either way the mix keeps its members (user state never decides them).
   */
  patched(replaced: ReadonlyMap<Track, Track>): MixList {
    if (this.sorted) return new MixList(this.mix, patchedMix(this.facts, replaced, this.mix), true);
    const facts = this.facts.map((fact) => {
      const track = replaced.get(fact.track);
      return track ? (mixFacts(track, fact.index, this.mix) as MixFacts) : fact;
    });
    return new MixList(this.mix, facts, false);
  }

  get length() {
    return this.facts.length;
  }

  inOrder(): readonly MixFacts[] {
    if (!this.sorted) {
      this.facts = sortThenWithinTies(this.facts, this.mix.order, byTitleThenIndex);
      this.sorted = true;
    }
    return this.facts;
  }
}

/**
 * The mix `sorted` after the tracks it was made from had some records replaced (old → new) by copies that
 * differ in user state only: each replaced track moves to its new place; the others keep theirs.
 */
function patchedMix(sorted: readonly MixFacts[], replaced: ReadonlyMap<Track, Track>, mix: MixPlaylist): MixFacts[] {
  const result = sorted.slice();
  const order: Order<MixFacts> = (a, b) => mix.order(a, b) || byTitleThenIndex(a, b);
  for (const [old, track] of replaced) {
    const at = result.findIndex((facts) => facts.track === old);
    if (at === -1) continue;
    const [{ index }] = result.splice(at, 1);
    const facts = mixFacts(track, index, mix) as MixFacts;
    result.splice(placeAfterEquals(result, facts, order), 0, facts);
  }
  return result;
}

type Draft = Omit<GeneratedPlaylist, 'accent'>;
type Fields = Omit<Draft, 'tracks' | 'trackCount'>;
/** A playlist whose few tracks are in order from the start. */
type Listed = Fields & { tracks: Track[] };

/**
 * A playlist of `trackCount` tracks put in order when something first reads them: the sidebar and the
 * dashboard show counts only, and ordering the mixes of a large library takes a good part of a second.
 */
function onDemand(fields: Fields, trackCount: number, order: () => Track[]): Draft {
  let tracks: Track[] | null = null;
  return Object.defineProperty({ ...fields, trackCount }, 'tracks', {
    get: () => (tracks ??= order()),
    enumerable: true,
  }) as unknown as Draft;
}

/** The draft with its accent, set in place: copying it would read tracks that are ordered on demand. */
const withAccent = (draft: Draft, accent: string): GeneratedPlaylist => Object.assign(draft, { accent });

// The tracks each list of user state is drawn from, as ascending places in the in-season list. A favourite,
// a rating or a play moves a few places in or out of them, so an edit's build does not read the whole
// library once for each of these lists.
const POOL_TESTS = {
  rated: (t: Track) => (t.rating ?? 0) > 0,
  favourite: (t: Track) => !!t.is_favorite,
  played: (t: Track) => (t.play_count ?? 0) > 0,
  heard: (t: Track) => !!t.last_played_at,
  unplayed: (t: Track) => !t.play_count,
};
type PoolName = keyof typeof POOL_TESTS;
type Pools = Readonly<Record<PoolName, readonly number[]>>;
const POOL_NAMES = Object.keys(POOL_TESTS) as PoolName[];

function poolsOf(tracks: readonly Track[]): Pools {
  const pools: Record<PoolName, number[]> = { rated: [], favourite: [], played: [], heard: [], unplayed: [] };
  tracks.forEach((track, at) => {
    for (const name of POOL_NAMES) if (POOL_TESTS[name](track)) pools[name].push(at);
  });
  return pools;
}

/** `places` with `at` in it or not. */
function withPlace(places: readonly number[], at: number, kept: boolean): readonly number[] {
  const after = placeAfterEquals(places, at, (a, b) => a - b);
  if ((places[after - 1] === at) === kept) return places;
  const copy = [...places];
  if (kept) copy.splice(after, 0, at);
  else copy.splice(after - 1, 1);
  return copy;
}

/** The pools of `tracks`, which is the list `pools` were made from with the `replaced` records (old → new) swapped in. */
function patchedPools(pools: Pools, tracks: readonly Track[], replaced: ReadonlyMap<Track, Track>): Pools {
  if (replaced.size > SEARCHED_REPLACEMENTS) return poolsOf(tracks);
  const patched: Record<PoolName, readonly number[]> = { ...pools };
  for (const [old, track] of replaced) {
    const moved = POOL_NAMES.filter((name) => POOL_TESTS[name](old) !== POOL_TESTS[name](track));
    if (moved.length === 0) continue;
    for (let at = tracks.indexOf(track); at !== -1; at = tracks.indexOf(track, at + 1)) {
      for (const name of moved) patched[name] = withPlace(patched[name], at, POOL_TESTS[name](track));
    }
  }
  return patched;
}

const placed = (tracks: readonly Track[], places: readonly number[]) => places.map((at) => tracks[at]);

function topRated(rated: readonly Track[]): Listed | null {
  const capped = firstInOrder(rated, chain(desc(rating), desc(plays), byTime(lastPlayed, 'desc'), byTitle), PLAYLIST_CAP);
  if (capped.length < 3) return null;
  const loved = capped.filter(isWellRated);
  const useLoved = loved.length >= 3;
  return {
    id: 'ratings:top-rated',
    name: 'Top rated',
    description: useLoved ? 'Tracks you marked 4 or 5 stars' : 'Tracks ordered by the stars you gave them',
    tracks: useLoved ? loved : capped,
  };
}

function favourites(favourite: Track[]): Listed | null {
  const list = favourite.sort(chain(desc(rating), desc(plays), byTime(lastPlayed, 'desc'), byTitle));
  return list.length ? { id: 'library:favorites', name: 'Favourites', description: 'Tracks you marked with a heart', tracks: list } : null;
}

function mostPlayed(played: readonly Track[]): Listed | null {
  if (played.length < 5) return null;
  const capped = firstInOrder(played, chain(desc(plays), byTime(lastPlayed, 'desc'), byTitle), PLAYLIST_CAP);
  return {
    id: 'history:most-played',
    name: 'Most played',
    description: `Top ${capped.length} tracks you keep coming back to`,
    tracks: capped,
  };
}

function recentlyPlayed(heard: readonly Track[]): Listed | null {
  const list = firstInOrder(heard, chain(byTime(lastPlayed, 'desc'), byTitle), PLAYLIST_CAP);
  return list.length >= 3 ? { id: 'history:recent', name: 'Recently played', description: 'Your last few sessions', tracks: list } : null;
}

/** Unplayed tracks (at `places` in `tracks`), oldest additions first, then by album and title. */
function firstSpin(tracks: readonly Track[], places: readonly number[]): Draft | null {
  if (places.length < 5) return null;
  const inOrder = () => {
    const unplayed = placed(tracks, places);
    const albumRanks = collationRanks(unplayed.map((t) => t.album ?? ''));
    const facts = unplayed.map((track) => ({ track, added: addedTime(track), album: albumRanks.get(track.album ?? '') as number }));
    sortThenWithinTies(
      facts,
      (a, b) => compareTimes(a.added, b.added, 'asc') || a.album - b.album,
      (a, b) => byTitle(a.track, b.track),
    );
    return facts.map((fact) => fact.track);
  };
  const fields = { id: 'library:first-spin', name: 'Needs a first spin', description: 'Unplayed tracks still waiting in your library' };
  return onDemand(fields, places.length, inOrder);
}

function rediscover(played: readonly Track[], date: Date): Listed | null {
  const cutoff = date.getTime() - REDISCOVERY_AGE_MS;
  const forgotten = played.filter((t) => {
    const time = lastPlayedTime(t);
    return time !== 0 && time <= cutoff;
  });
  const list = firstInOrder(forgotten, chain(byTime(lastPlayed, 'asc'), desc(plays), byTitle), PLAYLIST_CAP);
  return list.length >= 5
    ? { id: 'library:rediscover', name: 'Rediscover', description: 'Played before, not recently', tracks: list }
    : null;
}

/** How a build gets the values that cost the most: worked out afresh, or from the build before. */
interface CostlyParts {
  pools(): Pools;
  signatureGroups(): ReadonlyMap<string, SignatureGroup>;
  mix(mix: MixPlaylist, at: number): MixList;
}

function* playlistsOfSeason(tracks: readonly Track[], date: Date, parts: CostlyParts): Generator<void, GeneratedPlaylist[]> {
  if (tracks.length === 0) return [];
  const result: GeneratedPlaylist[] = [];
  let accent = 0;
  const add = (draft: Listed | Draft | null) => {
    if (!draft) return;
    const counted = 'trackCount' in draft ? draft : { ...draft, trackCount: draft.tracks.length };
    result.push(withAccent(counted, playlistAccent(accent++)));
  };
  const pools = parts.pools();
  const played = placed(tracks, pools.played);
  add(topRated(placed(tracks, pools.rated)));
  add(favourites(placed(tracks, pools.favourite)));
  add(mostPlayed(played));
  add(recentlyPlayed(placed(tracks, pools.heard)));
  yield;
  const signatures = signaturePlaylists(parts.signatureGroups(), accent);
  result.push(...signatures.playlists);
  accent = signatures.nextAccentIndex;
  for (const [at, mix] of MIXES.entries()) {
    yield;
    const list = parts.mix(mix, at);
    const fields = { id: mix.id, name: mix.name, description: mix.description };
    add(list.length >= MIX_MINIMUM ? onDemand(fields, list.length, () => list.inOrder().map(({ track }) => track)) : null);
  }
  yield;
  add(firstSpin(tracks, pools.unplayed));
  add(rediscover(played, date));
  return result;
}

/**
 * The generated playlists of the tracks filterInSeason kept for `date`, worked out in steps: the caller
 * may let other work run at each `yield`, as a large library takes a while.
 */
export function* smartPlaylistsOfSeason(tracks: readonly Track[], date: Date = new Date()): Generator<void, GeneratedPlaylist[]> {
  return yield* playlistsOfSeason(tracks, date, {
    pools: () => poolsOf(tracks),
    signatureGroups: () => signatureGroups(tracks),
    mix: (mix) => MixList.of(tracks, mix),
  });
}

export function buildSmartPlaylists(libraryTracks: readonly Track[], date: Date = new Date()): GeneratedPlaylist[] {
  return runToEnd(smartPlaylistsOfSeason(filterInSeason(libraryTracks, date), date));
}

function runToEnd<T>(steps: Generator<void, T>): T {
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}

export interface SmartLists {
  /** The library's tracks that are in season: the pool automatic playback draws from. */
  automaticPlaybackTracks: readonly Track[];
  generatedPlaylists: GeneratedPlaylist[];
}

// What the build of a library keeps for the next one. A favourite, a rating or a play replaces a few
// records of the library; the mixes that were put in order then move those tracks instead of sorting
// again, only the signature groups holding them are counted again, and the pools of the lists of user
// state take or lose those tracks' places. Those lists are then drawn afresh from their pools.
interface KeptBuild {
  day: string;
  inSeason: readonly Track[];
  pools: Pools;
  signatureGroups: ReadonlyMap<string, SignatureGroup>;
  mixes: MixList[];
}

const keptBuilds = new WeakMap<readonly Track[], KeptBuild>();

/** The in-season pool and the generated playlists of the library `tracks` on `date`, worked out in steps. */
export function* smartListsOf(tracks: readonly Track[], date: Date = new Date()): Generator<void, SmartLists> {
  const day = date.toDateString();
  const origin = patchOrigin(tracks);
  const earlier = origin && [...origin.fields].every((field) => USER_STATE_FIELDS.has(field)) ? keptBuilds.get(origin.from) : undefined;
  const from = earlier?.day === day ? { earlier, replaced: (origin as NonNullable<typeof origin>).replaced } : null;
  const inSeason = from ? withReplaced(from.earlier.inSeason, from.replaced) : filterInSeason(tracks, date);
  yield;
  const pools = from ? patchedPools(from.earlier.pools, inSeason, from.replaced) : poolsOf(inSeason);
  const kept: KeptBuild = { day, inSeason, pools, signatureGroups: new Map(), mixes: [] };
  const generatedPlaylists = yield* playlistsOfSeason(inSeason, date, {
    pools: () => pools,
    signatureGroups: () =>
      (kept.signatureGroups = from ? patchedSignatureGroups(from.earlier.signatureGroups, from.replaced) : signatureGroups(inSeason)),
    mix: (mix, at) => (kept.mixes[at] = from ? from.earlier.mixes[at].patched(from.replaced) : MixList.of(inSeason, mix)),
  });
  if (inSeason.length > 0) keptBuilds.set(tracks, kept);
  return { automaticPlaybackTracks: inSeason, generatedPlaylists };
}

const byIds = (ids: readonly string[]) => (playlists: readonly GeneratedPlaylist[]) =>
  ids.flatMap((id) => playlists.filter((p) => p.id === id));

const SECTIONS: { id: string; title: string; pick(playlists: readonly GeneratedPlaylist[]): GeneratedPlaylist[] }[] = [
  {
    id: 'library',
    title: 'From your library',
    pick: byIds(['library:favorites', 'ratings:top-rated', 'history:most-played', 'history:recent']),
  },
  { id: 'signatures', title: 'Library signatures', pick: (playlists) => playlists.filter((p) => p.id.startsWith('signature:')) },
  { id: 'vibes', title: 'Vibes', pick: byIds(MIXES.map((mix) => mix.id)) },
];

/** The dashboard's groups; the first-spin and rediscovery lists stay in the sidebar only. */
export function playlistSections(playlists: readonly GeneratedPlaylist[]): PlaylistSection[] {
  return SECTIONS.flatMap(({ id, title, pick }) => {
    const members = pick(playlists);
    return members.length ? [{ id, title, playlists: members }] : [];
  });
}
