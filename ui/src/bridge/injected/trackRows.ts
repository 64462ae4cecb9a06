// The library's tracks are the one long list the shell sends as rows, with the keys of trackKeys.json in that
// order; other keys are read the slower way. A track is built here as one object literal of those keys: the
// page's engine then keeps every value in the object itself, where a record built a key at a time (as a
// parsed one is) keeps six there and the rest in a block of its own with room to spare, a fifth more memory
// for a large library. Tracks that arrive parsed are rebuilt the same way (trackLike), so the page meets one
// kind of track whichever way it arrived.
import TRACK_KEYS from './trackKeys.json';

export { TRACK_KEYS };

/**
 * The empty array every record with no items shares (most tracks have no source tags): nothing changes a
 * record's arrays in place, and at 200,000 tracks an empty array each would be 12 MiB.
 */
export const NO_ITEMS: readonly never[] = Object.freeze([]);

export const isTrackKeys = (keys: readonly string[]) => keys.length === TRACK_KEYS.length && keys.every((key, k) => key === TRACK_KEYS[k]);

/** The track record of a row's values in the order of TRACK_KEYS. */
export function trackOf(v: readonly unknown[]): Record<string, unknown> {
  return {
    id: v[0],
    path: v[1],
    album_id: v[2],
    relative_path: v[3],
    title: v[4],
    artist: v[5],
    album: v[6],
    album_artist: v[7],
    duration_seconds: v[8],
    format: v[9],
    sample_rate: v[10],
    bit_depth: v[11],
    disc_number: v[12],
    track_number: v[13],
    bpm: v[14],
    bpm_overridden: v[15],
    genre: v[16],
    primary_genre: v[17],
    source_tags: v[18],
    is_vinyl_rip: v[19],
    year: v[20],
    added_at: v[21],
    play_count: v[22],
    last_played_at: v[23],
    is_favorite: v[24],
    rating: v[25],
  };
}

/** A parsed record with the keys of TRACK_KEYS in order, built as trackOf builds a row's; any other value as it is. */
export function trackLike(record: unknown): unknown {
  if (record === null || typeof record !== 'object' || Array.isArray(record)) return record;
  if (!isTrackKeys(Object.keys(record))) return record;
  return trackOf(Object.values(record).map((value) => (Array.isArray(value) && value.length === 0 ? NO_ITEMS : value)));
}
