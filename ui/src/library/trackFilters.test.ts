import { act, renderHook } from '@testing-library/react';
import { NO_TRACK_FILTERS, changedFilters, useTrackFilters, type TrackFilters, type TrackFiltersPatch } from './trackFilters';
import { useLibraryControls } from './useLibraryIndex';

const filters = (overrides: Partial<TrackFilters> = {}): TrackFilters => ({ ...NO_TRACK_FILTERS, ...overrides });

describe('track filters', () => {
  it.each<[string, TrackFilters, TrackFiltersPatch, TrackFilters]>([
    ['sets one filter', filters(), { genre: 'Jazz' }, filters({ genre: 'Jazz' })],
    ['keeps the others', filters({ artist: 'Nina' }), { vibe: 'calm' }, filters({ artist: 'Nina', vibe: 'calm' })],
    ['sets several at once', filters(), { artist: 'Nina', genre: 'Jazz' }, filters({ artist: 'Nina', genre: 'Jazz' })],
    ['clears them all', filters({ artist: 'Nina', yearFrom: '1990', yearTo: '1999' }), NO_TRACK_FILTERS, filters()],
    [
      'moves the upper year up to a later lower one',
      filters({ yearFrom: '1990', yearTo: '1995' }),
      { yearFrom: '2001' },
      filters({ yearFrom: '2001', yearTo: '2001' }),
    ],
    [
      'moves the lower year down to an earlier upper one',
      filters({ yearFrom: '1990', yearTo: '1995' }),
      { yearTo: '1980' },
      filters({ yearFrom: '1980', yearTo: '1980' }),
    ],
    ['keeps an open upper bound', filters({ yearTo: 'all' }), { yearFrom: '2001' }, filters({ yearFrom: '2001' })],
    [
      'lets the lower year win when both are set backwards',
      filters(),
      { yearFrom: '2000', yearTo: '1990' },
      filters({ yearFrom: '2000', yearTo: '2000' }),
    ],
  ])('%s', (_, before, patch, after) => {
    expect(changedFilters(before, patch)).toEqual(after);
  });

  it('stays the same value when a patch changes nothing, so that what was worked out from it stays', () => {
    const before = filters({ artist: 'Nina', yearFrom: '1990' });
    expect(changedFilters(before, { artist: 'Nina' })).toBe(before);
    expect(changedFilters(before, (f) => ({ yearFrom: f.yearFrom }))).toBe(before);
    expect(changedFilters(NO_TRACK_FILTERS, NO_TRACK_FILTERS)).toBe(NO_TRACK_FILTERS);
  });

  it('are what the library controls read, and their setters and clearing change the one value', () => {
    const hook = renderHook(() => {
      const state = useTrackFilters();
      return { state, controls: useLibraryControls(state) };
    });
    const { changeFilters } = hook.result.current.state;
    act(() => hook.result.current.controls.setArtistFilter('Nina'));
    act(() => hook.result.current.controls.setYearToFilter('1999'));
    act(() => hook.result.current.controls.setYearFromFilter('2003'));
    expect(hook.result.current.state.filters).toEqual(filters({ artist: 'Nina', yearFrom: '2003', yearTo: '2003' }));
    const { controls } = hook.result.current;
    expect([controls.artistFilter, controls.genreFilter, controls.yearFromFilter, controls.yearToFilter]).toEqual([
      'Nina',
      'all',
      '2003',
      '2003',
    ]);
    act(() => hook.result.current.controls.clearTrackFilters());
    expect(hook.result.current.state.filters).toEqual(NO_TRACK_FILTERS);
    expect(hook.result.current.state.changeFilters).toBe(changeFilters);
  });
});
