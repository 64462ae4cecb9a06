import { makeTrack } from '../test/fixtures';
import { albumBadgeKeys, albumKeyDiscriminator, albumKeyOfTrack, isDiscFolder } from './albums';

describe('album keys', () => {
  const key = (path: string, extra = {}) => albumKeyOfTrack(makeTrack({ path, album: 'Album', album_artist: 'Band', ...extra }));

  it('groups disc folders and separates albums in different folders', () => {
    expect(key('/m/Album/CD1/01.flac')).toBe(key('/m/Album/CD2/01.flac'));
    expect(key('/m/Album/Side B/03.flac')).toBe(key('/m/Album/Side A/01.flac'));
    expect(key('/m/Album/01.flac')).not.toBe(key('/other/Album/01.flac'));
  });

  it.each([
    [{ relative_path: 'CD1/01.flac' }, '/x', 'folder:cd1'],
    [{}, '/music/Album/Side B/03.flac', 'folder:music/album'],
    [{ album_id: 'al-7' }, '/music/A/01.flac', 'backend:al-7'],
    [{ source_tags: ['Vinyl', 'live'] }, '01.flac', 'source:vinyl-rip+live'],
    [{ is_vinyl_rip: true }, '01.flac', 'source:vinyl-rip'],
    [{}, '01.flac', ''],
  ])('discriminator of %j at %s is %j', (extra, path, discriminator) => {
    expect(albumKeyDiscriminator(key(path, extra)!)).toBe(discriminator);
  });

  it('gives no key to a track without an album', () => {
    expect(albumKeyOfTrack(makeTrack({ path: '/m/a.flac', album: '' }))).toBeNull();
  });

  it.each(['CD1', 'Disc 2', 'disk_03', 'LP-1', 'Side A', 'side-b'])('%s is a disc folder', (name) => expect(isDiscFolder(name)).toBe(true));
  it.each(['Side AB', 'CD', 'Discography 2', 'CD 1 2'])('%s is not a disc folder', (name) => expect(isDiscFolder(name)).toBe(false));
});

describe('album badges', () => {
  const flac = (path: string, extra = {}) => makeTrack({ path, format: 'FLAC', sample_rate: 44100, bit_depth: 16, ...extra });
  it.each([
    ['CD-quality FLAC', [flac('/a'), flac('/b')], ['lossless']],
    ['one 96 kHz track', [flac('/a'), flac('/b', { sample_rate: 96000 })], ['hi-res-lossless']],
    ['one MP3', [flac('/a'), flac('/b', { format: 'MP3' })], []],
    ['tags', [flac('/a', { source_tags: ['live', 'cd'], is_vinyl_rip: true, format: 'mp3' })], ['cd', 'vinyl', 'live']],
    ['no tracks', [], []],
  ])('%s', (_label, tracks, badges) => expect(albumBadgeKeys(tracks)).toEqual(badges));
});
