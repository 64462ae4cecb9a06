import { act, renderHook } from '@testing-library/react';
import { makeBootstrap, makePlaylist, makeTrack } from '../test/fixtures';
import { useNavigation } from '../app/useNavigation';
import { useLibraryControls, useLibraryIndex } from './useLibraryIndex';

const NO_PATHS = new Set<string>();

function setup(playlists: ReturnType<typeof makePlaylist>[] = []) {
  const bootstrap = makeBootstrap([
    makeTrack({ path: '/1', title: 'Amber', artist: 'Kid' }),
    makeTrack({ path: '/2', title: 'Ambient', artist: 'Zed' }),
    makeTrack({ path: '/3', title: 'Alps', artist: 'Kid' }),
    makeTrack({ path: '/4', title: 'Bridge', artist: 'Kid' }),
  ], { playlists });
  const hook = renderHook(({ state }) => {
    const nav = useNavigation();
    const controls = useLibraryControls();
    const index = useLibraryIndex(state, NO_PATHS, [], nav, controls, 50);
    return { nav, controls, index };
  }, { initialProps: { state: bootstrap } });
  act(() => hook.result.current.nav.navigate('tracks'));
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
