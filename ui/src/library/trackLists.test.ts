import { makeBootstrap, makeTrack } from '../test/fixtures';
import { patchTracks } from './edits';
import { keptAlbumIndex, sortedTracks } from './libraryIndex';
import { patchOrigin, perList, sameTrack, shareTracks, withReplaced, withSharedLibrary } from './trackLists';
import type { Track } from '../types';

const library = () => [
  makeTrack({ path: '/m/b.flac', title: 'B', rating: 2 }),
  makeTrack({ path: '/m/a.flac', title: 'A', rating: 5 }),
  makeTrack({ path: '/m/c.flac', title: 'C', source_tags: ['cd-rip'] }),
];
const copies = (tracks: Track[]) => tracks.map((track) => ({ ...track, source_tags: [...track.source_tags] }));

describe('sameTrack', () => {
  const base = () => makeTrack({ path: '/m/a.flac', title: 'A', rating: 5, source_tags: ['cd-rip'] });
  const withExtra = (track: Track) => ({ ...track, extra: 1 }) as unknown as Track;
  const without = (track: Track, key: keyof Track) => {
    const copy: Partial<Track> = { ...track };
    delete copy[key];
    return copy as Track;
  };

  it.each([
    ['a copy', (t: Track) => ({ ...t, source_tags: [...t.source_tags] }), true],
    ['another value', (t: Track) => ({ ...t, rating: 4 }), false],
    ['null for a value', (t: Track) => ({ ...t, rating: null }), false],
    ['another source tag', (t: Track) => ({ ...t, source_tags: ['vinyl-rip'] }), false],
    ['one source tag more', (t: Track) => ({ ...t, source_tags: ['cd-rip', 'live'] }), false],
    ['a key more', withExtra, false],
    ['a key fewer', (t: Track) => without(t, 'rating'), false],
    ['a key swapped for another', (t: Track) => withExtra(without(t, 'rating')), false],
  ])('tells %s apart from the record (same: %s)', (_, change, same) => {
    const track = base();
    expect(sameTrack(track, change(track))).toBe(same);
    expect(sameTrack(change(track), track)).toBe(same);
  });
});

describe('shareTracks', () => {
  it('keeps the previous list when an answer repeats it', () => {
    const previous = library();
    expect(shareTracks(previous, copies(previous))).toBe(previous);
  });

  it('keeps the unchanged records and takes the changed ones', () => {
    const previous = library();
    const next = copies(previous);
    next[1].rating = 3;
    const shared = shareTracks(previous, next);
    expect(shared).not.toBe(previous);
    expect(shared[0]).toBe(previous[0]);
    expect(shared[1]).toBe(next[1]);
    expect(shared[2]).toBe(previous[2]);
  });

  it.each([
    ['a record moved', (next: Track[]) => next.reverse()],
    ['a record added', (next: Track[]) => next.push(makeTrack({ path: '/m/d.flac' }))],
    ['a record removed', (next: Track[]) => next.pop()],
    ['a source tag changed', (next: Track[]) => next[2].source_tags.push('vinyl-rip')],
  ])('gives a new list when %s', (_, change) => {
    const previous = library();
    const next = copies(previous);
    change(next);
    const shared = shareTracks(previous, next);
    expect(shared).not.toBe(previous);
    expect(shared.map((t) => t.path)).toEqual(next.map((t) => t.path));
    expect(shared.map((t) => t.source_tags)).toEqual(next.map((t) => t.source_tags));
    for (const track of shared) {
      const old = previous.find((t) => t.path === track.path);
      if (old && JSON.stringify(old) === JSON.stringify(track)) expect(track).toBe(old);
    }
  });

  it('leaves a list that took nothing over as it is', () => {
    const previous = library();
    const next = [makeTrack({ path: '/m/x.flac' })];
    expect(shareTracks(previous, next)).toBe(next);
  });

  it('notes an answer that changes records in their places as patched in the fields that differ', () => {
    const derive = vi.fn((tracks: readonly Track[]) => tracks.map((t) => t.title).join());
    const titles = perList(derive, (field) => field === 'title');
    const previous = library();
    expect(titles(previous)).toBe('B,A,C');
    const answer = copies(previous);
    answer[1].rating = 1;
    answer[2].source_tags.push('live');
    const shared = shareTracks(previous, answer);
    expect(patchOrigin(shared)).toEqual({
      from: previous,
      fields: new Set(['rating', 'source_tags']),
      replaced: new Map([
        [previous[1], answer[1]],
        [previous[2], answer[2]],
      ]),
    });
    expect([titles(shared), derive.mock.calls.length]).toEqual(['B,A,C', 1]);

    const moved = [answer[1], answer[0], answer[2]];
    expect(patchOrigin(shareTracks(shared, moved))).toBeNull();
  });

  it('shares the library of a whole application state', () => {
    const current = makeBootstrap(library());
    const next = makeBootstrap(copies(current.library.tracks));
    expect(withSharedLibrary(current, next)?.library.tracks).toBe(current.library.tracks);
    expect(withSharedLibrary(null, next)).toBe(next);
  });
});

describe('withReplaced', () => {
  const list = Array.from({ length: 40 }, (_, i) => makeTrack({ path: `/m/${i}.flac`, title: `${i}` }));
  list[35] = list[5];
  it.each([
    ['one record', [3], 1],
    ['a record listed twice', [5], 2],
    ['more records than are searched for one by one', Array.from({ length: 20 }, (_, i) => i * 2 + 1), 20],
  ])('swaps in the new records of %s, in every place', (_, at, places) => {
    const replaced = new Map(at.map((i) => [list[i], { ...list[i], rating: 5 }]));
    const swapped = withReplaced(list, replaced);
    expect(swapped).toEqual(list.map((track) => replaced.get(track) ?? track));
    expect(swapped.filter((track, i) => track !== list[i]).length).toBe(places);
  });
});

describe('lists patched from another', () => {
  it('carry over values that do not read the patched fields', () => {
    const derive = vi.fn((tracks: readonly Track[]) => tracks.length);
    const count = perList(derive, (field) => field !== 'rating');
    const state = makeBootstrap(library());
    expect(count(state.library.tracks)).toBe(3);
    const rated = patchTracks(state, ['/m/a.flac'], { rating: 1 });
    expect(count(rated.library.tracks)).toBe(3);
    expect(derive).toHaveBeenCalledTimes(1);
    const renamed = patchTracks(rated, ['/m/a.flac'], { title: 'Z' });
    expect(count(renamed.library.tracks)).toBe(3);
    expect(derive).toHaveBeenCalledTimes(2);
  });

  it('keep an order that does not read the field, with the new records', () => {
    const state = makeBootstrap(library());
    const byTitle = sortedTracks(state.library.tracks, 'title');
    const favourite = patchTracks(state, ['/m/a.flac'], { is_favorite: true });
    const sorted = sortedTracks(favourite.library.tracks, 'title');
    expect(sorted.map((t) => t.title)).toEqual(['A', 'B', 'C']);
    expect(sorted[0]).toBe(favourite.library.tracks[1]);
    expect(sorted[0].is_favorite).toBe(true);
    expect(sorted[1]).toBe(byTitle[1]);
    // ... and is itself patched from the order before, so what is kept per list follows it as well.
    expect([patchOrigin(sorted)?.from, patchOrigin(sorted)?.fields]).toEqual([byTitle, new Set(['is_favorite'])]);
  });

  it('sort again by the field that changed', () => {
    const state = makeBootstrap(library());
    expect(sortedTracks(state.library.tracks, 'rating').map((t) => t.title)).toEqual(['A', 'B', 'C']);
    const rated = patchTracks(state, ['/m/c.flac'], { rating: 4 });
    expect(sortedTracks(rated.library.tracks, 'rating').map((t) => t.title)).toEqual(['A', 'C', 'B']);
  });

  it('keep the album index through a rating', () => {
    const state = makeBootstrap(library());
    const albums = keptAlbumIndex(state.library.tracks);
    expect(keptAlbumIndex(patchTracks(state, ['/m/b.flac'], { rating: 1 }).library.tracks)).toBe(albums);
  });
});
