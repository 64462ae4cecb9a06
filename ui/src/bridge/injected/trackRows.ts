// The library's tracks are the one long list the shell sends as rows. Their records are built here as one
// object literal, which the page's engine makes several times faster, and smaller, than an object given
// its keys one at a time. The shell sends the keys of trackKeys.json in that order; other keys are read
// the slower way.
import TRACK_KEYS from './trackKeys.json';

export { TRACK_KEYS };

export const isTrackKeys = (keys: readonly string[]) => keys.length === TRACK_KEYS.length && keys.every((key, k) => key === TRACK_KEYS[k]);

/** The track record of a row's values in the order of TRACK_KEYS. */
export const trackOf = (v: readonly unknown[]) => ({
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
});

/**
 * A track read the general way (a parsed answer: an edit's changed records) built again as trackOf builds
 * it: the engine then sees one shape in every track the page holds, and reads them all the fast way.
 * Other records are kept as they are.
 */
export function alikeRecord(record: unknown): unknown {
  if (typeof record !== 'object' || record === null || Array.isArray(record)) return record;
  const keys = Object.keys(record);
  if (!isTrackKeys(keys)) return record;
  const fields = record as Record<string, unknown>;
  return trackOf(keys.map((key) => fields[key]));
}
