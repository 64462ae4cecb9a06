import { patchTracks } from '../library/edits';
import { makeBootstrap, makeTrack } from '../test/fixtures';
import type { Track } from '../types';
import {
  buildLibrarySignatures,
  buildSmartPlaylists,
  filterInSeason,
  playlistSections,
  roundRobinByAlbum,
  scoreForMix,
  seasonOf,
  smartListsOf,
  type MixName,
} from './smartPlaylists';

const localDate = (y: number, m: number, d: number) => new Date(y, m - 1, d, 12);
const ids = (tracks: readonly Track[]) => tracks.map((t) => t.path);
/** smartListsOf run through all its steps. */
const smartListsOn = (library: Track[], date: Date) => {
  const steps = smartListsOf(library, date);
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
};

describe('seasons', () => {
  const jingle = makeTrack({ path: '/x/jingle.flac', title: 'Jingle Bells' });
  const spooky = makeTrack({ path: '/x/ghost.flac', title: 'Ghost', album: 'Spooky Tunes' });
  const plain = makeTrack({ path: '/x/plain.flac', title: 'Plain song' });

  it.each([
    ['14 November', false, localDate(2026, 11, 14)],
    ['15 November', true, localDate(2026, 11, 15)],
    ['25 December', true, localDate(2026, 12, 25)],
    ['6 January', true, localDate(2027, 1, 6)],
    ['7 January', false, localDate(2027, 1, 7)],
  ])('Christmas music on %s is in season: %s', (_label, present, date) => {
    expect(ids(filterInSeason([jingle, plain], date))).toEqual(present ? [jingle.path, plain.path] : [plain.path]);
    const unplayed = Array.from({ length: 5 }, (_, i) => makeTrack({ path: `/u/${i}` }));
    const everywhere = buildSmartPlaylists([jingle, ...unplayed], date).flatMap((p) => ids(p.tracks));
    expect(everywhere.includes(jingle.path)).toBe(present);
  });

  it('tells seasons apart by genre, title and album, ignoring accents', () => {
    expect(seasonOf(spooky)).toBe('halloween');
    expect(seasonOf(makeTrack({ path: '/a', title: 'Noël', album: 'Joyeux Noël' }))).toBe('christmas');
    expect(seasonOf(makeTrack({ path: '/b', title: 'x', genre: 'Pop; Holiday' }))).toBe('christmas');
    expect(seasonOf(makeTrack({ path: '/c', title: 'Santana live' }))).toBe('christmas'); // plain substring search
    expect(seasonOf(plain)).toBeNull();
    expect(ids(filterInSeason([spooky], localDate(2026, 10, 31)))).toEqual([spooky.path]);
    expect(filterInSeason([spooky], localDate(2026, 11, 1))).toEqual([]);
  });

  it.each([
    ['MONSTER MASH', 'halloween'],
    ['Trick Or Treat (Live)', 'halloween'],
    ['Sïlent Nïght', 'christmas'],
    ['Chri\u0301stmas morning', 'christmas'],
    ['Tríck or Tréat', 'halloween'],
    ['Été indien', null],
    ['Рождество: Silent NIGHT', 'christmas'],
    ['Ｓanta', null],
    ['Silent\nnight', null],
  ])('finds the title words of %j whatever their case: %s', (title, season) => {
    expect(seasonOf(makeTrack({ path: '/t', title }))).toBe(season);
  });
});

describe('mix scores', () => {
  const at = (bpm: number, genre: string | null) => makeTrack({ path: `/m/${bpm}-${genre}`, bpm, genre });

  it.each([
    ['jazz at 95 BPM', at(95, 'Jazz'), { cruise_and_groove: 10, wind_down: null, lift_and_energy: null, get_on_your_feet: null }],
    ['metal at 85 BPM', at(85, 'Metal'), { wind_down: null, cruise_and_groove: 0 }],
    ['slowdown without a family', at(80, null), { wind_down: null, cruise_and_groove: 3 }],
    ['no BPM', at(0, 'Jazz'), { cruise_and_groove: null }],
  ] as const)('%s', (_label, track, expected) => {
    for (const [mix, score] of Object.entries(expected)) {
      const result = scoreForMix(track, mix as MixName);
      expect(result.eligible ? result.score : null).toBe(score);
    }
  });

  it('adds one point each for a high rating, many plays and a heart', () => {
    const track = { ...at(95, 'Jazz'), rating: 4, play_count: 5, is_favorite: true };
    expect(scoreForMix(track, 'cruise_and_groove').score).toBe(13);
  });

  it('orders a mix by score, then rating, then the longest unplayed, then title as the collator does', () => {
    const jazz = (title: string, fields: Partial<Track> = {}) => ({
      ...at(95, 'Jazz'),
      path: `/m/${title}-${fields.rating}-${fields.last_played_at}`,
      title,
      ...fields,
    });
    const tracks = [
      jazz('h'),
      jazz('Émile', { rating: 2 }),
      jazz('z', { rating: 2, last_played_at: '2024-01-01 10:00:00' }),
      jazz('apple', { rating: 2, play_count: 1 }),
      jazz('b', { rating: 3 }),
      jazz('emile', { rating: 2 }),
      jazz('apple', { rating: 2 }),
      jazz('y', { rating: 2, last_played_at: '2023-01-01 10:00:00' }),
      jazz('top', { rating: 4 }),
    ];
    const mix = buildSmartPlaylists(tracks).find((p) => p.id === 'vibes:cruise-and-groove');
    expect(mix?.tracks.map((t) => `${t.title}${t.play_count ? '*' : ''}`)).toEqual([
      'top',
      'b',
      'y',
      'z',
      'apple*',
      'apple',
      'emile',
      'Émile',
      'h',
    ]);
  });
});

describe('generated playlists', () => {
  const rated = (n: number, rating: number) =>
    Array.from({ length: n }, (_, i) => makeTrack({ path: `/r/${rating}-${i}`, title: `R${rating}-${i}`, rating }));

  it('top rated uses the 4-or-5-star subset only when it has at least 3 tracks', () => {
    const low = buildSmartPlaylists(rated(3, 1)).find((p) => p.id === 'ratings:top-rated');
    expect(low?.description).toBe('Tracks ordered by the stars you gave them');
    expect(low?.tracks).toHaveLength(3);
    const mixed = buildSmartPlaylists([...rated(7, 2), ...rated(3, 5)]).find((p) => p.id === 'ratings:top-rated');
    expect(mixed?.description).toBe('Tracks you marked 4 or 5 stars');
    expect(ids(mixed!.tracks)).toEqual(['/r/5-0', '/r/5-1', '/r/5-2']);
    expect(buildSmartPlaylists(rated(2, 5)).some((p) => p.id === 'ratings:top-rated')).toBe(false);
  });

  it('most played needs five played tracks and counts them in its description', () => {
    const played = (n: number) => Array.from({ length: n }, (_, i) => makeTrack({ path: `/p/${i}`, play_count: i + 1 }));
    expect(buildSmartPlaylists(played(4)).some((p) => p.id === 'history:most-played')).toBe(false);
    const most = buildSmartPlaylists(played(5)).find((p) => p.id === 'history:most-played');
    expect(most?.description).toBe('Top 5 tracks you keep coming back to');
    expect(ids(most!.tracks)).toEqual(['/p/4', '/p/3', '/p/2', '/p/1', '/p/0']);
  });

  it('orders history with never-played last, rediscovers only old plays, and numbers accents in turn', () => {
    const now = new Date(Date.UTC(2026, 5, 30));
    const tracks = [
      ...Array.from({ length: 5 }, (_, i) =>
        makeTrack({
          path: `/old/${i}`,
          title: `Old ${i}`,
          play_count: 1,
          last_played_at: `2026-0${i + 1}-01 10:00:00`,
          is_favorite: i === 0,
        }),
      ),
      makeTrack({ path: '/new', title: 'New', play_count: 2, last_played_at: '2026-06-29T10:00:00Z' }),
    ];
    const lists = buildSmartPlaylists(tracks, now);
    expect(lists.map((p) => p.id)).toEqual(['library:favorites', 'history:most-played', 'history:recent', 'library:rediscover']);
    expect(lists.map((p) => p.accent)).toEqual([
      'linear-gradient(135deg, #5b7cff, #b667ff)',
      'linear-gradient(135deg, #ff7a59, #ffb74a)',
      'linear-gradient(135deg, #00b8a9, #5b7cff)',
      'linear-gradient(135deg, #ff5fa2, #ff7a59)',
    ]);
    expect(ids(lists[2].tracks)[0]).toBe('/new');
    expect(ids(lists[3].tracks)).toEqual(['/old/0', '/old/1', '/old/2', '/old/3', '/old/4']);
    expect(playlistSections(lists).map((s) => [s.id, s.playlists.map((p) => p.id)])).toEqual([
      ['library', ['library:favorites', 'history:most-played', 'history:recent']],
    ]);
  });

  it('lists unplayed tracks oldest addition first, then by album and title in collation order, equal ones as given', () => {
    const unplayed = (path: string, added_at: string | null, album: string | null, title: string) =>
      makeTrack({ path, added_at, album, title, play_count: 0 });
    const tracks = [
      unplayed('/b-x', '2020-05-01T00:00:00Z', 'B', 'x'),
      unplayed('/z-old', '2019-05-01T00:00:00Z', 'Z', 'a'),
      unplayed('/no-time', null, 'A', 'a'),
      unplayed('/a-lower', '2020-05-01T00:00:00Z', 'a', 'y'),
      unplayed('/e-decomposed', '2020-05-01T00:00:00Z', 'e\u0301', 'b'),
      unplayed('/e-composed', '2020-05-01T00:00:00Z', '\u00e9', 'a'),
      unplayed('/b-x-again', '2020-05-01T00:00:00Z', 'B', 'x'),
      unplayed('/no-album', '2020-05-01T00:00:00Z', null, 'c'),
      makeTrack({ path: '/played', play_count: 3 }),
    ];
    const firstSpin = buildSmartPlaylists(tracks).find((p) => p.id === 'library:first-spin');
    // The two spellings of "é" are one album to the collator, so their titles decide.
    expect(ids(firstSpin!.tracks)).toEqual([
      '/z-old',
      '/no-album',
      '/a-lower',
      '/b-x',
      '/b-x-again',
      '/e-composed',
      '/e-decomposed',
      '/no-time',
    ]);
  });

  it('a library patched in user state gets from the build before it what a build from scratch gives', () => {
    // Tracks in every mix, many of them tied but for their titles (some equal) and library order, and in
    // ten signature groups.
    const vibes = [
      [80, 'Ambient'],
      [95, 'Jazz'],
      [110, 'Pop'],
      [125, 'House'],
      [140, 'Dance'],
    ] as const;
    const tracks = Array.from({ length: 120 }, (_, i) =>
      makeTrack({
        path: `/p/${i}`,
        title: ['b', 'a', 'B', 'é', 'e', 'a', 'c'][i % 7],
        bpm: vibes[i % 5][0],
        genre: vibes[i % 5][1],
        album: `A${i % 6}`,
        artist: `Ar${i % 8}`,
        year: 1990 + (i % 2) * 10,
        rating: i % 3 ? null : 3,
        play_count: i % 4,
        last_played_at: i % 4 ? `2025-0${1 + (i % 9)}-01 10:00:00` : null,
      }),
    );
    const date = localDate(2026, 7, 1);
    const run = (library: Track[]) => smartListsOn(library, date);
    expect(run(tracks).generatedPlaylists.filter((p) => p.id.startsWith('signature:'))).toHaveLength(4);
    let library = tracks;
    const edits: [string[], Partial<Track>][] = [
      [['/p/3', '/p/10'], { rating: 5 }],
      [['/p/0', '/p/1'], { is_favorite: true }],
      [['/p/7'], { play_count: 9, last_played_at: '2026-06-30 10:00:00' }],
      [['/p/3'], { rating: null }],
      [['/p/1'], { is_favorite: false }],
      [['/p/5', '/p/9'], { play_count: 0, last_played_at: null }],
    ];
    for (const [paths, patch] of edits) {
      library = patchTracks(makeBootstrap(library), paths, patch).library.tracks;
      expect(run(library)).toEqual({
        automaticPlaybackTracks: filterInSeason(library, date),
        generatedPlaylists: buildSmartPlaylists(library, date),
      });
    }
    // Builds whose long lists were never read (put in order only when read) follow edits the same way,
    // and each count is there before its tracks are read.
    for (const [paths, patch] of edits) {
      run(library);
      library = patchTracks(makeBootstrap(library), paths, patch).library.tracks;
      const built = run(library).generatedPlaylists;
      expect(built).toEqual(buildSmartPlaylists(library, date));
      expect(built.map((p) => p.trackCount)).toEqual(built.map((p) => p.tracks.length));
    }
  });

  it('an empty or wholly out-of-season library gives nothing', () => {
    expect(buildSmartPlaylists([])).toEqual([]);
    const xmas = Array.from({ length: 6 }, (_, i) => makeTrack({ path: `/x/${i}`, title: `Christmas ${i}` }));
    expect(buildSmartPlaylists(xmas, localDate(2026, 7, 1))).toEqual([]);
  });
});

describe('library signatures', () => {
  // n tracks of one decade and genre, spread over the given artists and albums.
  const group = (genre: string, year: number, n: number, artists: number, albums: number) =>
    Array.from({ length: n }, (_, i) =>
      makeTrack({
        path: `/${genre}/${year}/${i}`,
        title: `${genre} ${i}`,
        genre,
        year,
        artist: `Artist ${i % artists}`,
        album_artist: 'Various',
        album: `Album ${i % albums}`,
      }),
    );

  it("fills a playlist from more albums than it holds with each album's best track, best albums first", () => {
    // 60 albums of two tracks; the odd albums' second track is rated, so it leads its album.
    const code = (i: number) => `${String.fromCharCode(97 + Math.floor(i / 26))}${String.fromCharCode(97 + (i % 26))}`;
    const tracks = Array.from({ length: 60 }, (_, i) =>
      ['one', 'two'].map((side) =>
        makeTrack({
          path: `/jazz/${code(i)}/${side}`,
          title: `${code(i)} ${side}`,
          genre: 'Jazz',
          year: 1975,
          artist: `Artist ${i % 5}`,
          album: `Album ${code(i)}`,
          rating: side === 'two' && i % 2 === 1 ? 4 : null,
        }),
      ),
    ).flat();
    const albums = Array.from({ length: 60 }, (_, i) => i);
    const rated = albums.filter((i) => i % 2 === 1).map((i) => `/jazz/${code(i)}/two`);
    const bestOfTheRest = albums.filter((i) => i % 2 === 0).map((i) => `/jazz/${code(i)}/one`);
    const [signature] = buildLibrarySignatures([...tracks].reverse(), 0).playlists;
    expect(signature.description).toBe('120 matching tracks · 5 artists · 60 albums');
    expect(ids(signature.tracks)).toEqual([...rated, ...bestOfTheRest.slice(0, 20)]);
  });

  it('needs 12 tracks, 4 artists and 3 albums', () => {
    expect(buildLibrarySignatures(group('Hip-Hop', 1994, 12, 4, 2), 0).playlists).toEqual([]);
    const { playlists, nextAccentIndex } = buildLibrarySignatures(group('Hip-Hop', 1994, 12, 4, 3), 2);
    expect(playlists.map((p) => [p.id, p.name, p.description])).toEqual([
      ['signature:1990:hip hop', '1990s Hip Hop', '12 matching tracks · 4 artists · 3 albums'],
    ]);
    expect(playlists[0].accent).toBe('linear-gradient(135deg, #00b8a9, #5b7cff)');
    expect(nextAccentIndex).toBe(3);
    // Round robin: the first three tracks come from three different albums.
    expect(new Set(playlists[0].tracks.slice(0, 3).map((t) => t.album)).size).toBe(3);
  });

  it('counts artists and albums alike whether neighbours share them or not', () => {
    // Albums of three tracks listed together, with blank and padded artist names among them.
    const names = ['Kid', ' Kid ', null, '', 'Zed', 'Ash', 'Vale'];
    const tracks = Array.from({ length: 24 }, (_, i) =>
      makeTrack({
        path: `/m/${Math.floor(i / 3)}/${i}.flac`,
        genre: 'Jazz',
        year: 1964,
        artist: names[Math.floor(i / 2) % names.length],
        album_artist: i % 6 < 3 ? null : 'Various',
        album: `Album ${Math.floor(i / 3)}`,
      }),
    );
    const description = (list: typeof tracks) => buildLibrarySignatures(list, 0).playlists[0]?.description;
    expect(description(tracks)).toBe('24 matching tracks · 4 artists · 11 albums');
    expect(description(tracks.filter((_, i) => i % 2 === 0).concat(tracks.filter((_, i) => i % 2 === 1)))).toBe(description(tracks));
  });

  it('counts a path a library lists twice once, and the other groups as they are', () => {
    const tracks = group('Hip-Hop', 1994, 12, 4, 3);
    const jazz = group('Jazz', 1964, 14, 5, 4);
    const playlists = buildLibrarySignatures([...jazz, ...tracks, { ...tracks[5], rating: 5 }], 0).playlists;
    const signature = playlists.find((p) => p.id === 'signature:1990:hip hop')!;
    expect(signature.description).toBe('12 matching tracks · 4 artists · 3 albums');
    expect(signature.tracks.filter((t) => t.path === tracks[5].path)).toHaveLength(1);
    const [alone] = buildLibrarySignatures(jazz, 0).playlists;
    const beside = playlists.find((p) => p.id === alone.id)!;
    expect([beside.description, ids(beside.tracks)]).toEqual([alone.description, ids(alone.tracks)]);
  });

  it('follows the favourites and ratings of an edited library into the groups it picks, counting tracks in season only', () => {
    // Five groups alike but for their genres: the first four by name make the playlists.
    let library = ['Blues', 'Funk', 'Jazz', 'Rock', 'Soul'].flatMap((genre) => group(genre, 1994, 12, 4, 3));
    // A Soul track of the same decade, out of season in July: in no group, whatever its state.
    const xmas = { path: '/Soul/xmas', title: 'Christmas Soul', genre: 'Soul', year: 1994, artist: 'Artist 0', album: 'Album 0' };
    library.push(makeTrack(xmas));
    const date = localDate(2026, 7, 1);
    const signatures = (playlists: readonly { id: string; name: string }[]) =>
      playlists.filter((p) => p.id.startsWith('signature:')).map((p) => p.name.replace('1990s ', ''));
    const built = (tracks: Track[]) => signatures(smartListsOn(tracks, date).generatedPlaylists);
    const byName = ['Blues', 'Funk', 'Jazz', 'Rock'];
    const soulFirst = ['Soul', 'Blues', 'Funk', 'Jazz'];
    expect(built(library)).toEqual(byName);
    const edits: [string, Partial<Track>, string[]][] = [
      ['/Soul/xmas', { is_favorite: true, rating: 5 }, byName],
      ['/Soul/1994/0', { rating: 4 }, soulFirst],
      ['/Soul/1994/0', { rating: 3 }, byName],
      ['/Soul/1994/1', { is_favorite: true }, soulFirst],
      ['/Soul/1994/1', { is_favorite: false }, byName],
    ];
    for (const [path, patch, expected] of edits) {
      library = patchTracks(makeBootstrap(library), [path], patch).library.tracks;
      expect([path, built(library)]).toEqual([path, expected]);
      expect(signatures(buildSmartPlaylists(library, date))).toEqual(expected);
    }
  });

  it('prefers a new genre and decade, then a new genre, before repeating', () => {
    const tracks = [
      ...group('Jazz', 1964, 20, 5, 4), // strongest
      ...group('Jazz', 1975, 18, 5, 4), // same genre, new decade
      ...group('Soul', 1966, 13, 4, 3), // new genre, same decade as the first
    ];
    const names = buildLibrarySignatures(tracks, 0).playlists.map((p) => p.name);
    expect(names).toEqual(['1960s Jazz', '1960s Soul', '1970s Jazz']);
  });
});

it('round robin takes one track per album per pass and stops at the limit', () => {
  const t = (path: string, album: string | null) => makeTrack({ path, album, artist: 'A' });
  const tracks = [t('a1', 'A'), t('a2', 'A'), t('a3', 'A'), t('b1', 'B'), t('s1', null), t('s2', null)];
  expect(ids(roundRobinByAlbum(tracks, 10))).toEqual(['a1', 'b1', 's1', 's2', 'a2', 'a3']);
  expect(ids(roundRobinByAlbum(tracks, 3))).toEqual(['a1', 'b1', 's1']);
});
