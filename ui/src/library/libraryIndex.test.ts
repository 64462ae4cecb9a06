import { makeBootstrap, makePlaylist, makeTrack } from '../test/fixtures';
import { albumKeyOf, albumKeyOfTrack } from './albums';
import { patchTracks } from './edits';
import { prepareSearchTexts } from './search';
import {
  ALL,
  albumSourceFilterOptions,
  buildAlbumIndex,
  withOfflineAvailability,
  buildArtistIndex,
  currentPlaylistFor,
  filterTracks,
  genreFocusOptions,
  libraryFigures,
  pageOf,
  playlistSourceIndices,
  recentAlbums,
  scopedTracks,
  trackFilterOptions,
  viewRule,
  visibleAlbums,
  visibleArtists,
  withYearFrom,
  withYearTo,
  availableSourceTags,
  type TrackControls,
  type CurrentPlaylist,
} from './libraryIndex';

const controls = (overrides: Partial<TrackControls> = {}): TrackControls => ({
  search: '',
  sort: 'title',
  artistFilter: ALL,
  genreFilter: ALL,
  vibeFilter: ALL,
  yearFromFilter: ALL,
  yearToFilter: ALL,
  smartGenreFocus: [],
  ...overrides,
});

const library = [
  makeTrack({
    path: '/m/Nova/Blue/01.flac',
    title: 'Harbor',
    artist: 'Nova',
    album: 'Blue',
    year: 1995,
    genre: 'Hip-Hop; Jazz',
    bpm: 92,
    source_tags: ['cd'],
    added_at: '2025-01-02 10:00:00',
  }),
  makeTrack({
    path: '/m/Nova/Blue/02.flac',
    title: 'Static',
    artist: 'Guest',
    album_artist: 'Nova',
    album: 'Blue',
    year: 1995,
    genre: 'Jazz',
    bpm: 150,
    is_vinyl_rip: true,
    added_at: '2025-03-01 10:00:00',
  }),
  makeTrack({
    path: '/m/Vale/Red/01.flac',
    title: 'Ember',
    artist: 'Vale',
    album: 'Red',
    year: null,
    genre: 'Rock',
    bpm: null,
    added_at: '2024-06-01 10:00:00',
  }),
  makeTrack({
    path: '/m/Vale/Red/02.flac',
    title: 'Amber harbor',
    artist: 'Vale',
    album: 'Red',
    year: 2003,
    primary_genre: 'Soul',
    genre: 'Rock',
  }),
  makeTrack({ path: '/m/loose.flac', title: 'Loose', artist: 'Vale', album: null }),
];

const titles = (tracks: { title: string }[]) => tracks.map((t) => t.title);

describe('album index', () => {
  const albums = withOfflineAvailability(buildAlbumIndex(library), library, new Set(['/m/Nova/Blue/01.flac']));

  it('summarises albums in first-met order', () => {
    expect(
      albums.map(({ album, artist, count, year, sourceTagKeys, addedAt, offlineAvailability, is_vinyl_rip }) => ({
        album,
        artist,
        count,
        year,
        sourceTagKeys,
        addedAt,
        offlineAvailability,
        is_vinyl_rip,
      })),
    ).toEqual([
      {
        album: 'Blue',
        artist: 'Nova',
        count: 2,
        year: 1995,
        sourceTagKeys: ['cd-rip', 'vinyl-rip'],
        addedAt: '2025-03-01 10:00:00',
        offlineAvailability: 'partial',
        is_vinyl_rip: true,
      },
      {
        album: 'Red',
        artist: 'Vale',
        count: 2,
        year: 2003,
        sourceTagKeys: [],
        addedAt: '2024-06-01 10:00:00',
        offlineAvailability: 'none',
        is_vinyl_rip: false,
      },
    ]);
  });

  it('offers source filters with counts, and each filter keeps its albums', () => {
    expect(albumSourceFilterOptions(albums)).toEqual([
      { value: 'all', label: 'All sources', count: 2 },
      { value: 'unassigned', label: 'Unassigned', count: 1 },
      { value: 'source:cd-rip', label: 'CD rips', count: 1 },
      { value: 'source:vinyl-rip', label: 'Vinyl rips', count: 1 },
    ]);
    expect(visibleAlbums(albums, 'unassigned', 'album').map((a) => a.album)).toEqual(['Red']);
    expect(visibleAlbums(albums, 'source:vinyl-rip', 'album').map((a) => a.album)).toEqual(['Blue']);
    expect(visibleAlbums(albums, ALL, 'recent').map((a) => a.album)).toEqual(['Blue', 'Red']);
  });

  it('lists the five albums added last, those added together in library order, and none without a date', () => {
    const addedAt = ['2025-01-03', null, '2025-01-05', '2025-01-01', '2025-01-05', '2025-01-04', '2025-01-02', '2025-01-05'];
    const tracks = addedAt.map((added, i) => makeTrack({ path: `/m/${i}/t.flac`, album: `A${i}`, added_at: added }));
    expect(recentAlbums(buildAlbumIndex(tracks)).map((a) => a.album)).toEqual(['A2', 'A4', 'A7', 'A5', 'A0']);
  });
});

describe('artist index', () => {
  const index = buildArtistIndex(library);
  it('keeps track artists and album artists apart', () => {
    expect(index.all.map((a) => [a.artist, a.count, a.albumCount])).toEqual([
      ['Nova', 1, 1],
      ['Guest', 1, 1],
      ['Vale', 3, 1],
    ]);
    expect(index.album.map((a) => [a.artist, a.count])).toEqual([
      ['Nova', 2],
      ['Vale', 3],
    ]);
    expect(visibleArtists(index, 'all', ' VAL ', 'artist').map((a) => a.artist)).toEqual(['Vale']);
    expect(visibleArtists(index, 'all', '', 'tracks').map((a) => a.artist)).toEqual(['Vale', 'Guest', 'Nova']);
  });
});

describe('library figures', () => {
  const track = (path: string, album: string | null, artist: string | null, album_artist: string | null = null) =>
    makeTrack({ path, album, artist, album_artist });
  it.each([
    ['the sample library', library],
    ['one album name in two folders', [track('/a/x/1.flac', 'Live', 'Kid'), track('/a/y/1.flac', 'Live', 'Kid')]],
    ['album names that differ in case', [track('/a/1.flac', 'Live', 'Kid'), track('/a/2.flac', 'live', 'Kid')]],
    [
      'an album artist over several artists',
      [track('/a/1.flac', 'Duets', 'Kid', 'Various'), track('/a/2.flac', 'Duets', 'Zed', 'Various')],
    ],
    ['no album and no artist', [track('/a/1.flac', null, null), track('/a/2.flac', '', ''), track('/a/3.flac', 'Solo', null)]],
    // Neighbours that look alike but group apart, or group together though their paths differ.
    ['one album name in folders of one length', [track('/m/ab/1.flac', 'Live', 'Kid'), track('/m/ac/1.flac', 'Live', 'Kid')]],
    ['disc folders of one album', [track('/m/Live/CD1/1.flac', 'Live', 'Kid'), track('/m/Live/CD2/1.flac', 'Live', 'Kid')]],
    ['folders that differ in case', [track('/m/Live/1.flac', 'Live', 'Kid'), track('/m/LIVE/2.flac', 'Live', 'Kid')]],
    ['paths with other separators', [track('C:\\m\\x\\1.flac', 'Live', 'Kid'), track('C:\\m\\y\\1.flac', 'Live', 'Kid')]],
    ['a file name holding the other separator', [track('/m/a/1.flac', 'Live', 'Kid'), track('/m/a/2\\x.flac', 'Live', 'Kid')]],
    ['a path ending in its separator', [track('/m/a/1.flac', 'Live', 'Kid'), track('/m/a/', 'Live', 'Kid')]],
    ['files outside any folder', [track('/1.flac', 'Live', 'Kid'), track('/2.flac', 'Live', 'Kid'), track('3.flac', 'Live', 'Kid')]],
    [
      'server tracks told apart by album id',
      [
        makeTrack({ path: 'p:1', relative_path: 'a/1.flac', album: 'Live', artist: 'Kid', album_id: '7' }),
        makeTrack({ path: 'p:2', relative_path: 'a/2.flac', album: 'Live', artist: 'Kid', album_id: '8' }),
        makeTrack({ path: 'p:3', relative_path: 'b/3.flac', album: 'Live', artist: 'Kid', album_id: '8' }),
      ],
    ],
    ['the same artist apart', [track('/a/1.flac', 'A', 'Kid'), track('/b/1.flac', 'B', 'Zed'), track('/c/1.flac', 'C', 'Kid')]],
  ])('group as the album keys do, and count what the indexes list: %s', (_, tracks) => {
    const byKey = new Map<string, number>();
    for (const key of tracks.map(albumKeyOf)) if (key !== null) byKey.set(key, (byKey.get(key) ?? 0) + 1);
    const albums = buildAlbumIndex(tracks);
    expect(albums.map((album) => [album.key, album.count])).toEqual([...byKey]);
    expect(tracks.map(albumKeyOfTrack), 'the keys the index kept').toEqual(tracks.map(albumKeyOf));
    expect(libraryFigures(tracks)).toEqual({ albums: albums.length, artists: buildArtistIndex(tracks).all.length });
  });
});

describe('track pipeline', () => {
  const noScope = { playlist: null, selectedAlbumKey: null, artistTrackFilter: null, artistTrackFilterMode: 'all' };

  it.each([
    ['an artist', { artistFilter: 'Vale' }, ['Ember', 'Amber harbor', 'Loose']],
    ['a genre label (primary genre wins)', { genreFilter: 'Hip Hop' }, ['Harbor']],
    ['a genre that normalises to nothing', { genreFilter: '---' }, ['Harbor', 'Static', 'Ember', 'Amber harbor', 'Loose']],
    ['a vibe', { vibeFilter: 'chaos' }, ['Static']],
    ['a year range dropping yearless tracks', { yearFromFilter: '1900', yearToFilter: '2100' }, ['Harbor', 'Static', 'Amber harbor']],
    ['a search, case-insensitive, across title, artist and album', { search: 'HARBOR' }, ['Harbor', 'Amber harbor']],
    ['a search trimmed of blanks at its ends', { search: ' harbor' }, ['Harbor', 'Amber harbor']],
    ['a search keeping blanks inside', { search: 'r h' }, ['Amber harbor']],
    ['a search never running from one field into the next', { search: 'harbor\nnova' }, []],
  ])('filters by %s', (_label, overrides, expected) => {
    expect(titles(filterTracks(library, null, controls(overrides)).tracks)).toEqual(expected);
  });

  it('searches a list whose texts were worked out only in part as it searches a fresh one', () => {
    const list = [...library];
    prepareSearchTexts(list, 2).next();
    expect(titles(filterTracks(list, null, controls({ search: 'harbor' })).tracks)).toEqual(['Harbor', 'Amber harbor']);
  });

  it("searches a patched list with its origin's texts where no searched field changed, and anew where one did", () => {
    const list = [...library];
    prepareSearchTexts(list, 2).next();
    const state = makeBootstrap(list);
    const rated = patchTracks(state, [list[0].path], { rating: 4 }).library.tracks;
    const renamed = patchTracks(state, [list[0].path], { title: 'Harbor lights' }).library.tracks;
    expect(titles(filterTracks(rated, null, controls({ search: 'harbor' })).tracks)).toEqual(['Harbor', 'Amber harbor']);
    expect(titles(filterTracks(renamed, null, controls({ search: 'lights' })).tracks)).toEqual(['Harbor lights']);
  });

  it('ignores filters in a manual playlist but applies the search; a smart playlist only focuses genres', () => {
    const manual: CurrentPlaylist = { id: 'manual:1', kind: 'manual', name: 'M', description: '', tracks: library };
    const smart: CurrentPlaylist = { ...manual, kind: 'smart' };
    expect(titles(filterTracks(library, manual, controls({ artistFilter: 'Nova', search: 'amber' })).tracks)).toEqual(['Amber harbor']);
    expect(titles(filterTracks(library, smart, controls({ search: 'zzz', smartGenreFocus: ['soul'] })).tracks)).toEqual(['Amber harbor']);
  });

  it('resolves a manual playlist with repeats and addresses rows by occurrence', () => {
    const saved = makePlaylist({ id: '9', track_paths: ['/m/Vale/Red/01.flac', '/gone', '/m/Nova/Blue/01.flac', '/m/Vale/Red/01.flac'] });
    const pathIndex = new Map(library.map((t) => [t.path, t]));
    const playlist = currentPlaylistFor({ kind: 'manual', id: '9' }, [saved], [], pathIndex)!;
    expect(playlist).toMatchObject({ id: 'manual:9', description: '3 saved tracks' });
    const listed = filterTracks(playlist.tracks, playlist, controls({ search: 'ember' })).tracks;
    expect(playlistSourceIndices(listed, playlist)).toEqual([0, 2]);
    expect(currentPlaylistFor({ kind: 'manual', id: 'missing' }, [saved], [], pathIndex)).toBeNull();
  });

  it('scopes to an artist in either mode and builds options from the scope', () => {
    const albumScope = scopedTracks(library, { ...noScope, artistTrackFilter: 'Nova', artistTrackFilterMode: 'album' });
    expect(titles(albumScope)).toEqual(['Harbor', 'Static']);
    const options = trackFilterOptions(albumScope);
    expect(options.artists).toEqual(['Guest', 'Nova']);
    expect(options.genres).toEqual(['Hip Hop', 'Jazz']);
    expect(options.vibes.map((b) => b.key)).toEqual(['cruise', 'chaos']);
    expect(options.years).toEqual(['1995']);
  });

  it('counts genre focus options by tracks', () => {
    expect(genreFocusOptions(library).slice(0, 2)).toEqual([
      { key: 'jazz', label: 'Jazz', count: 2 },
      { key: 'hip hop', label: 'Hip Hop', count: 1 },
    ]);
  });

  it('pages with at least one page', () => {
    expect(pageOf([], [], 1, 50)).toMatchObject({ totalTracks: 0, pageCount: 1, tracks: [] });
    expect(pageOf(library, [], 2, 2)).toMatchObject({ pageCount: 3, pageStartIndex: 2, tracks: [library[2], library[3]] });
  });
});

describe('controls and rules', () => {
  it.each([
    [withYearFrom('2005', '2000'), { yearFrom: '2005', yearTo: '2005' }],
    [withYearTo('1990', '2000'), { yearFrom: '1990', yearTo: '1990' }],
    [withYearFrom('1990', ALL), { yearFrom: '1990', yearTo: ALL }],
    [withYearTo(ALL, '2000'), { yearFrom: '2000', yearTo: ALL }],
  ])('year bounds %j', (result, expected) => expect(result).toEqual(expected));

  const rule = (overrides: Partial<Parameters<typeof viewRule>[0]>) =>
    viewRule({ view: 'tracks', playlist: null, controls: controls(), artistTrackFilter: null, artistTrackFilterMode: 'all', ...overrides });

  it('writes the track-artist scope into the rule but never the album-artist scope', () => {
    expect(rule({ artistTrackFilter: 'Nova', artistTrackFilterMode: 'album' })).toBeNull();
    expect(rule({ artistTrackFilter: 'Nova', artistTrackFilterMode: 'all' })).toEqual({
      kind: 'filtered_library',
      search: null,
      artist: 'Nova',
      genre: null,
      vibe: null,
      year_from: null,
      year_to: null,
    });
    expect(rule({ controls: controls({ search: '  love ', yearFromFilter: '1990' }) })).toMatchObject({ search: 'love', year_from: 1990 });
    expect(rule({ view: 'albums', controls: controls({ search: 'x' }) })).toBeNull();
  });

  // The saved rule is evaluated by the native side, which trims its search of Unicode white space.
  it.each(['harbor ', ' harbor', '\tharbor\n', '\u3000harbor\u00a0', 'harbor\u0085', '\u2003HARBOR\u2028'])(
    'a search of %j lists the tracks that a playlist saved from the view selects',
    (search) => {
      const saved = rule({ controls: controls({ search }) });
      expect(saved?.search?.toLowerCase()).toBe('harbor');
      const listed = filterTracks(library, null, controls({ search })).tracks;
      expect(titles(listed)).toEqual(titles(filterTracks(library, null, controls({ search: saved!.search! })).tracks));
      expect(titles(listed)).toEqual(['Harbor', 'Amber harbor']);
    },
  );

  it('offers canonical, configured and found source tags once each', () => {
    expect(availableSourceTags(library, ['Bandcamp'])).toEqual(['Bandcamp', 'cd-rip', 'digital-purchase', 'explicit', 'live', 'vinyl-rip']);
  });
});
