// The track list's filters as one value (artist, genre, vibe and a year range), changed by patches, and
// the library controls that read them.
import { useMemo, useReducer, type SetStateAction } from 'react';
import { ALL, withYearFrom, withYearTo } from './libraryIndex';

export interface TrackFilters {
  artist: string;
  genre: string;
  vibe: string;
  yearFrom: string;
  yearTo: string;
}

export type TrackFiltersPatch = Partial<TrackFilters>;

export const NO_TRACK_FILTERS: TrackFilters = { artist: ALL, genre: ALL, vibe: ALL, yearFrom: ALL, yearTo: ALL };

const FIELDS = Object.keys(NO_TRACK_FILTERS) as (keyof TrackFilters)[];

/**
 * `filters` with `patch` applied; `filters` itself when nothing changes, so that the lists worked out
 * from it stay. A year range never runs backwards: the bound set moves the other one along (the lower
 * bound wins when a patch sets both).
 */
export function patchedFilters(filters: TrackFilters, patch: TrackFiltersPatch): TrackFilters {
  let next: TrackFilters = { ...filters, ...patch };
  if (patch.yearFrom !== undefined) next = { ...next, ...withYearFrom(next.yearFrom, next.yearTo) };
  else if (patch.yearTo !== undefined) next = { ...next, ...withYearTo(next.yearTo, next.yearFrom) };
  return FIELDS.every((field) => next[field] === filters[field]) ? filters : next;
}

/** A patch, or one worked out from the filters as they are when it is applied. */
export type TrackFiltersChange = TrackFiltersPatch | ((filters: TrackFilters) => TrackFiltersPatch);

export const changedFilters = (filters: TrackFilters, change: TrackFiltersChange) =>
  patchedFilters(filters, typeof change === 'function' ? change(filters) : change);

export interface TrackFilterState {
  filters: TrackFilters;
  /** Stable: the same function for the application's lifetime. */
  changeFilters(change: TrackFiltersChange): void;
}

export function useTrackFilters(): TrackFilterState {
  const [filters, changeFilters] = useReducer(changedFilters, NO_TRACK_FILTERS);
  return { filters, changeFilters };
}

const resolved = (value: SetStateAction<string>, current: string) => (typeof value === 'function' ? value(current) : value);

/** The library controls of the five filters: read from, and changed through, one filters value. */
export function useFilterControls({ filters, changeFilters }: TrackFilterState) {
  const setters = useMemo(
    () => ({
      setArtistFilter: (value: SetStateAction<string>) => changeFilters((f) => ({ artist: resolved(value, f.artist) })),
      setGenreFilter: (value: SetStateAction<string>) => changeFilters((f) => ({ genre: resolved(value, f.genre) })),
      setVibeFilter: (value: SetStateAction<string>) => changeFilters((f) => ({ vibe: resolved(value, f.vibe) })),
      setYearFromFilter: (yearFrom: string) => changeFilters({ yearFrom }),
      setYearToFilter: (yearTo: string) => changeFilters({ yearTo }),
      clearTrackFilters: () => changeFilters(NO_TRACK_FILTERS),
    }),
    [changeFilters],
  );
  return {
    ...setters,
    artistFilter: filters.artist,
    genreFilter: filters.genre,
    vibeFilter: filters.vibe,
    yearFromFilter: filters.yearFrom,
    yearToFilter: filters.yearTo,
  };
}
