// The library's tracks are the one long list the shell sends as rows, with the keys of trackKeys.json in that
// order; other keys are read the slower way. A track is built here by writing those keys in order, which the
// page's engine does several times faster than writing keys that change at every step. It starts from
// Object.create, not an object literal: a literal is laid out for all its keys at once, while this record is
// laid out as a parsed one is, so the page meets one kind of track whichever way it arrived.
import TRACK_KEYS from './trackKeys.json';

export { TRACK_KEYS };

export const isTrackKeys = (keys: readonly string[]) => keys.length === TRACK_KEYS.length && keys.every((key, k) => key === TRACK_KEYS[k]);

/** The track record of a row's values in the order of TRACK_KEYS. */
export function trackOf(v: readonly unknown[]): Record<string, unknown> {
  const track = Object.create(Object.prototype) as Record<string, unknown>;
  track.id = v[0];
  track.path = v[1];
  track.album_id = v[2];
  track.relative_path = v[3];
  track.title = v[4];
  track.artist = v[5];
  track.album = v[6];
  track.album_artist = v[7];
  track.duration_seconds = v[8];
  track.format = v[9];
  track.sample_rate = v[10];
  track.bit_depth = v[11];
  track.disc_number = v[12];
  track.track_number = v[13];
  track.bpm = v[14];
  track.bpm_overridden = v[15];
  track.genre = v[16];
  track.primary_genre = v[17];
  track.source_tags = v[18];
  track.is_vinyl_rip = v[19];
  track.year = v[20];
  track.added_at = v[21];
  track.play_count = v[22];
  track.last_played_at = v[23];
  track.is_favorite = v[24];
  track.rating = v[25];
  return track;
}
