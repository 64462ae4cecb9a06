import { act, renderHook } from '@testing-library/react';
import { makeBootstrap, makePlaylist, makeTrack } from '../test/fixtures';
import { useNavigation, type Navigation, type View } from '../services/useNavigation';
import { buildAlbumIndex, buildArtistIndex } from './libraryIndex';
import { useTrackFilters } from './trackFilters';
import { useLibraryControls, useLibraryIndex } from './useLibraryIndex';

const NO_PATHS = new Set<string>();

const LIBRARY = [
  makeTrack({ path: '/1', title: 'Amber', artist: 'Kid', album: 'North' }),
  makeTrack({ path: '/2', title: 'Ambient', artist: 'Zed' }),
  makeTrack({ path: '/3', title: 'Alps', artist: 'Kid', album: 'North' }),
  makeTrack({ path: '/4', title: 'Bridge', artist: 'Kid' }),
];

function setup(playlists: ReturnType<typeof makePlaylist>[] = [], view: View = 'tracks') {
  const bootstrap = makeBootstrap(LIBRARY, { playlists });
  const hook = renderHook(
    ({ state }) => {
      const nav = useNavigation();
      const controls = useLibraryControls(useTrackFilters());
      const index = useLibraryIndex(state, NO_PATHS, [], nav, controls, 50);
      return { nav, controls, index };
    },
    { initialProps: { state: bootstrap } },
  );
  if (view !== 'dashboard') act(() => hook.result.current.nav.navigate(view));
  return hook;
}

it('narrows and widens the list as the search and filters change', () => {
  const { result } = setup();
  const titles = () => result.current.index.listedTracks.map((t) => t.title);
  const steps: [() => void, string[]][] = [
    [() => result.current.controls.setTrackSearch('am'), ['Amber', 'Ambient']],
    [() => result.current.controls.setTrackSearch('amb'), ['Amber', 'Ambient']],
    [() => result.current.controls.setArtistFilter('Kid'), ['Amber']],
    [() => result.current.controls.setTrackSearch('a'), ['Alps', 'Amber']],
    [() => result.current.controls.setArtistFilter('all'), ['Alps', 'Amber', 'Ambient']],
    [() => result.current.controls.setTrackSearch('AMBI'), ['Ambient']],
    [() => result.current.controls.setTrackSearch(''), ['Alps', 'Amber', 'Ambient', 'Bridge']],
  ];
  for (const [change, expected] of steps) {
    act(change);
    expect(titles()).toEqual(expected);
  }
});

it('works the track list out only while it is shown', () => {
  const { result } = setup();
  expect(result.current.index.page.totalTracks).toBe(4);
  act(() => result.current.nav.navigate('albums'));
  expect(result.current.index.page.totalTracks).toBe(0);
  expect(result.current.index.viewRule).toBeNull();
});

it('drops the selection of a playlist that was deleted', () => {
  const hook = setup([makePlaylist({ id: '5', track_paths: ['/2'] })]);
  act(() => hook.result.current.nav.selectPlaylist('manual', '5'));
  expect(hook.result.current.index.listedTracks.map((t) => t.path)).toEqual(['/2']);
  const state = makeBootstrap(hook.result.current.index.listedTracks, { playlists: [] });
  hook.rerender({ state });
  expect(hook.result.current.nav.selectedPlaylist).toBeNull();
  expect(hook.result.current.index.currentPlaylist).toBeNull();
});

describe('the album and artist indexes', () => {
  afterEach(() => vi.useRealTimers());

  it.each<View>(['dashboard', 'tracks'])('are left out of the first %s frame and come after it', (view) => {
    vi.useFakeTimers();
    const { result } = setup([], view);
    const { index } = result.current;
    expect([index.albumIndex, index.recentAlbums, index.artistIndex]).toEqual([null, null, null]);
    expect(index.figures).toEqual({ albums: 1, artists: 2 });
    act(() => void vi.runAllTimers());
    expect(result.current.index.albumIndex).toEqual(buildAlbumIndex(LIBRARY));
    expect(result.current.index.artistIndex).toEqual(buildArtistIndex(LIBRARY));
  });

  it.each<[string, (nav: Navigation) => void]>([
    ['albums', (nav) => nav.navigate('albums')],
    ['artists', (nav) => nav.navigate('artists')],
    ['an album', (nav) => nav.openAlbum('North\0Kid\0')],
    ['an artist', (nav) => nav.openArtist('Kid')],
    ["an album's tracks", (nav) => (nav.openAlbum('North\0Kid\0'), nav.navigate('tracks'))],
  ])('are there at once on the screen of %s', (_, open) => {
    const { result } = setup([], 'dashboard');
    act(() => open(result.current.nav));
    expect(result.current.index.albumIndex).toEqual(buildAlbumIndex(LIBRARY));
    expect(result.current.index.artistIndex).toEqual(buildArtistIndex(LIBRARY));
  });
});
