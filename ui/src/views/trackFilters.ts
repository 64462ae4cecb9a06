// The track list's properties of the five filters.
import type { TrackFilterOptions } from '../library/libraryIndex';
import type { TrackFilterState } from '../library/trackFilters';

export type { TrackFilterOptions };

/** The track list's properties of the five filters, from the one filters value, its change and the options. */
export function trackFilterProps({ filters, changeFilters }: TrackFilterState, options: TrackFilterOptions) {
  return {
    artistFilterValue: filters.artist,
    onArtistFilterChange: (artist: string) => changeFilters({ artist }),
    artistFilterOptions: options.artists,
    genreFilterValue: filters.genre,
    onGenreFilterChange: (genre: string) => changeFilters({ genre }),
    genreFilterOptions: options.genres,
    vibeFilterValue: filters.vibe,
    onVibeFilterChange: (vibe: string) => changeFilters({ vibe }),
    vibeFilterOptions: options.vibes,
    yearFilterFromValue: filters.yearFrom,
    onYearFilterFromChange: (yearFrom: string) => changeFilters({ yearFrom }),
    yearFilterToValue: filters.yearTo,
    onYearFilterToChange: (yearTo: string) => changeFilters({ yearTo }),
    yearFilterOptions: options.years,
  };
}
