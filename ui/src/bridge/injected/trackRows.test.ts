import { TRACK_KEYS, isTrackKeys, trackOf } from './trackRows';

describe('track rows', () => {
  it('build a track of every key, in the order the shell sends them', () => {
    const values = TRACK_KEYS.map((_, k) => `value ${k}`);
    const track = trackOf(values);
    expect(Object.keys(track)).toEqual(TRACK_KEYS);
    expect(Object.values(track)).toEqual(values);
  });

  it.each([
    ['the keys themselves', TRACK_KEYS, true],
    ['one key fewer', TRACK_KEYS.slice(1), false],
    ['two keys swapped', [TRACK_KEYS[1], TRACK_KEYS[0], ...TRACK_KEYS.slice(2)], false],
  ])('are used for %s: %s', (_label, keys, used) => {
    expect(isTrackKeys(keys)).toBe(used);
  });
});
