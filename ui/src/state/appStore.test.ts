import { patchTracks } from '../library/edits';
import { makeBootstrap, makeTrack } from '../test/fixtures';
import { AppStore } from './appStore';

const song = makeTrack({ path: '/m/a.flac', title: 'A' });
const other = makeTrack({ path: '/m/b.flac', title: 'B' });

describe('application store', () => {
  it('applies values and updaters in order and tells each subscriber once per change', () => {
    const store = new AppStore();
    const heard: (string | undefined)[] = [];
    const stop = store.subscribe(() => heard.push(store.getState()?.library.tracks[0]?.title));
    store.setState(makeBootstrap([song]));
    store.setState((state) => state && { ...state, library: { ...state.library, tracks: [{ ...song, title: 'A2' }] } });
    stop();
    store.setState(makeBootstrap([other]));
    expect(heard).toEqual(['A', 'A2']);
    expect(store.getState()?.library.tracks[0].title).toBe('B');
  });

  it('keeps the records a new state shares with the current one, and stays silent for an updater that changes nothing', () => {
    const store = new AppStore(makeBootstrap([song, other]));
    const listener = vi.fn();
    store.subscribe(listener);
    store.setState((state) => state);
    expect(listener).not.toHaveBeenCalled();
    const before = store.getState()!.library.tracks;
    store.setState(makeBootstrap([{ ...song }, { ...other, rating: 4 }]));
    const after = store.getState()!.library.tracks;
    expect(after[0]).toBe(before[0]);
    expect(after[1]).not.toBe(before[1]);
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it('follows a record to the one that replaced it in place, through edits of edits, and no further', () => {
    const store = new AppStore(makeBootstrap([song, other]));
    store.setState((state) => state && patchTracks(state, [other.path], { rating: 2 }));
    store.setState((state) => state && patchTracks(state, [other.path], { is_favorite: true }));
    // An answer that shares its unchanged records is followed like a local edit.
    store.setState((state) => state && makeBootstrap([{ ...song, play_count: 3 }, state.library.tracks[1]]));
    const [shownSong, shownOther] = store.getState()!.library.tracks;
    expect(store.currentRecord(other)).toBe(shownOther);
    expect([shownOther.rating, shownOther.is_favorite, store.currentRecord(song).play_count]).toEqual([2, true, 3]);
    expect(store.currentRecord(shownSong)).toBe(shownSong);
    // A list of another length brings its records with it: nothing is followed.
    store.setState(makeBootstrap([{ ...song, title: 'A3' }]));
    expect(store.currentRecord(shownSong)).toBe(shownSong);
  });
});
