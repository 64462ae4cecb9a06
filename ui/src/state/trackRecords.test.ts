import { patchTracks } from '../library/edits';
import { makeBootstrap, makeTrack } from '../test/fixtures';
import { storedTrack } from './trackRecords';

const tracks = [0, 1, 2].map((i) => makeTrack({ path: `/m/${i}.flac`, title: `Song ${i}` }));

describe('stored track records', () => {
  it('follow patches of patches, a list that comes whole, and know no path the library lacks', () => {
    const first = makeBootstrap(tracks);
    expect(storedTrack(first, '/m/1.flac')).toBe(tracks[1]);
    const rated = patchTracks(first, ['/m/1.flac'], { rating: 3 });
    const liked = patchTracks(rated, ['/m/2.flac'], { is_favorite: true });
    expect([storedTrack(liked, '/m/1.flac')?.rating, storedTrack(liked, '/m/2.flac')?.is_favorite]).toEqual([3, true]);
    expect(storedTrack(liked, '/m/0.flac')).toBe(tracks[0]);
    // An answer that shares the unchanged records is followed like a patch.
    const answered = makeBootstrap([tracks[0], { ...tracks[1], rating: 4 }, storedTrack(liked, '/m/2.flac')!]);
    expect([storedTrack(answered, '/m/1.flac')?.rating, storedTrack(answered, '/m/2.flac')?.is_favorite]).toEqual([4, true]);
    const whole = makeBootstrap([makeTrack({ path: '/m/1.flac', title: 'Renamed' })]);
    expect([storedTrack(whole, '/m/1.flac')?.title, storedTrack(whole, '/m/2.flac')]).toEqual(['Renamed', undefined]);
    expect(storedTrack(null, '/m/1.flac')).toBeUndefined();
  });
});
