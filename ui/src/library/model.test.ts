import { makeTrack } from '../test/fixtures';
import {
  albumBadgeKeys,
  albumKeyOfTrack,
  albumKeyDiscriminator,
  bpmText,
  compareText,
  describePlaylistRule,
  formatBytes,
  formatDuration,
  genreLabel,
  isDiscFolder,
  normalizeGenreKey,
  normalizeSourceTag,
  parseGenres,
  parseSourceTags,
  sortTime,
  sortedDistinctTexts,
  trackComparator,
  trackDetailText,
  trackGenre,
  vibeForBpm,
  yearRangeLabel,
  albumTrackCountText,
} from './model';
import type { SavedPlaylistRule } from '../types';

describe('genres', () => {
  it.each([
    ['Hip-Hop', 'hip hop', 'Hip Hop'],
    ['hip_hop', 'hip hop', 'Hip Hop'],
    ['Hip \u2013 Hop', 'hip hop', 'Hip Hop'],
    ['Rock & Roll', 'rock and roll', 'Rock and Roll'],
    ['RnB', 'r&b', 'R&B'],
    ['R&B', 'r&b', 'R&B'],
    ['Drum n Bass', 'drum and bass', 'Drum and Bass'],
    ['the blues', 'the blues', 'The Blues'],
    ['&', 'and', 'And'],
    ['And Jazz', 'jazz', 'Jazz'],
  ])('%j → key %j, label %j', (text, key, label) => {
    expect(normalizeGenreKey(text)).toBe(key);
    expect(genreLabel(key)).toBe(label);
  });

  it.each(['---', '   ', '', null])('%j normalises to nothing', (text) => {
    expect(normalizeGenreKey(text)).toBeNull();
    expect(parseGenres(text)).toEqual([]);
  });

  it('splits a field, drops repeats and keeps first-seen order', () => {
    expect(parseGenres('Pop; Rock/pop, Indie').map((e) => e.key)).toEqual(['pop', 'rock', 'indie']);
  });

  it('prefers an empty primary genre over the track genre', () => {
    expect(trackGenre(makeTrack({ path: '/a', genre: 'Rock', primary_genre: '' }))).toBe('');
    expect(trackGenre(makeTrack({ path: '/a', genre: 'Rock', primary_genre: null }))).toBe('Rock');
  });
});

describe('source tags', () => {
  it.each([
    ['Vinyl Rip', 'vinyl-rip'],
    ['vinyl_rip', 'vinyl-rip'],
    ['VINYL', 'vinyl-rip'],
    ['--needle drop--', 'vinyl-rip'],
    ['Bandcamp Purchase', 'bandcamp-purchase'],
    [' - ', null],
  ])('%j → %j', (text, tag) => expect(normalizeSourceTag(text)).toBe(tag));

  it('parses texts and arrays alike', () => {
    expect(parseSourceTags('cd; Live|live\nexplicit').map((e) => e.key)).toEqual(['cd-rip', 'live', 'explicit']);
    expect(parseSourceTags(['digital', 'download']).map((e) => e.key)).toEqual(['digital-purchase']);
    expect(parseSourceTags(null)).toEqual([]);
  });
});

describe('tempo', () => {
  it.each([
    [0, null, null],
    [-5, null, null],
    [null, null, null],
    [Number.NaN, null, null],
    [89.6, 'slowdown', '90'],
    [90, 'cruise', '90'],
    [144.9, 'energy', '145'],
    [145, 'chaos', '145'],
  ])('%s BPM → %s', (bpm, vibe, text) => {
    expect(vibeForBpm(bpm)?.key ?? null).toBe(vibe);
    expect(bpmText(bpm)).toBe(text);
  });

  it('joins technical and tempo details', () => {
    const track = makeTrack({ path: '/a', format: 'FLAC', sample_rate: 44100, bit_depth: 16, bpm: 128 });
    expect(trackDetailText(track)).toBe('FLAC · 44.1 kHz · 16-bit · 128 BPM · Lift');
    expect(trackDetailText(makeTrack({ path: '/b' }))).toBe('—');
  });
});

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

  it.each(['CD1', 'Disc 2', 'disk_03', 'LP-1', 'Side A', 'side-b'])('%s is a disc folder', (name) =>
    expect(isDiscFolder(name)).toBe(true),
  );
  it.each(['Side AB', 'CD', 'Discography 2', 'CD 1 2'])('%s is not a disc folder', (name) =>
    expect(isDiscFolder(name)).toBe(false),
  );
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

describe('orders', () => {
  it('compares at primary strength with null as empty', () => {
    expect(compareText('éclair', 'Eclair')).toBe(0);
    expect(compareText(null, '')).toBe(0);
    expect(sortedDistinctTexts(['b', 'A', null, '', 'a', 'b'])).toEqual(['A', 'a', 'b']);
  });

  it.each([
    ['2026-01-05 10:00:00', Date.UTC(2026, 0, 5, 10)],
    ['2026-01-05T10:00:00Z', Date.UTC(2026, 0, 5, 10)],
    ['2026-01-05T10:00:00+02:00', Date.UTC(2026, 0, 5, 8)],
    ['yesterday', 0],
    [null, 0],
  ])('sortTime(%j)', (text, ms) => expect(sortTime(text)).toBe(ms));

  it('sorts by plays, then last played, then title', () => {
    const tracks = [
      makeTrack({ path: '/c', title: 'C', play_count: 2, last_played_at: '2026-01-01 00:00:00' }),
      makeTrack({ path: '/b', title: 'B', play_count: 2, last_played_at: '2026-02-01 00:00:00' }),
      makeTrack({ path: '/a', title: 'A', play_count: 0 }),
    ];
    expect([...tracks].sort(trackComparator('plays')).map((t) => t.path)).toEqual(['/b', '/c', '/a']);
    expect([...tracks].sort(trackComparator('unknown')).map((t) => t.path)).toEqual(['/a', '/b', '/c']);
  });
});

describe('texts', () => {
  it.each([
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [10240, '10 KB'],
    [12 * 1024 * 1024, '12 MB'],
    [0, '—'],
    ['12', '—'],
  ])('formatBytes(%j) = %s', (value, text) => expect(formatBytes(value)).toBe(text));

  it.each([
    [{ year_from: 1990 }, 'Auto-updating · From 1990'],
    [{ year_from: 1990, year_to: 1990 }, 'Auto-updating · Year 1990'],
    [{ year_from: 1990, year_to: 1999 }, 'Auto-updating · 1990\u20131999'],
    [{}, 'Auto-updating'],
    [{ search: 'love', genre: 'hip_hop', vibe: 'lift', artist: 'Nova' }, 'Auto-updating · Search: love · Nova · Hip Hop · Lift'],
    [{ vibe: 'unknown-band' }, 'Auto-updating · unknown-band'],
  ])('describePlaylistRule(%j)', (fields, text) => {
    const rule: SavedPlaylistRule = { kind: 'filtered_library', search: null, artist: null, genre: null, vibe: null, year_from: null, year_to: null, ...fields };
    expect(describePlaylistRule(rule)).toBe(text);
  });

  it('describes other texts', () => {
    expect(describePlaylistRule({ kind: 'other' })).toBe('Auto-updating playlist');
    expect(yearRangeLabel('all', '1999')).toBe('Up to 1999');
    expect(yearRangeLabel('all', 'all')).toBeNull();
    expect(formatDuration(4503)).toBe('75:03');
    expect(formatDuration(0)).toBe('—');
    expect(albumTrackCountText(1, 2)).toBe('1 album · 2 tracks');
  });
});
