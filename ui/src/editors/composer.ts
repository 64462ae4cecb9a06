// The playlist composer's sources: the current track view (when it is not the whole library) and a
// filtered part of the library.
import type { CurrentPlaylist } from '../library/libraryIndex';
import { ALL } from '../library/libraryIndex';
import { plural } from '../library/format';
import { genreKeysOfField, genreLabelsOfField, normalizeGenreKey, trackGenre } from '../library/genres';
import { sortedDistinctTexts, trackComparator } from '../library/listing';
import { trimSearch } from '../library/search';
import type { SavedPlaylistRule, Track } from '../types';
import { datedPlaylistName } from './ModalFrame';

export interface PlaylistSource {
  id: string;
  label: string;
  description: string;
  suggestedName: string;
  tracks: Track[];
  rule: SavedPlaylistRule | null;
}

export interface ComposerState {
  sources: PlaylistSource[];
  selectedSourceId: string;
  libraryTracks: Track[];
  artistOptions: string[];
  genreOptions: string[];
  initialArtist: string;
  initialGenre: string;
}

export interface ComposerInputs {
  libraryTracks: readonly Track[];
  trackSort: string;
  view: string;
  listedTracks: readonly Track[];
  currentPlaylist: CurrentPlaylist | null;
  artistTrackFilter: string | null;
  artistTrackFilterMode: string;
  artistFilter: string;
  genreFilter: string;
  search: string;
  hasTrackFilters: boolean;
  trackFilterSummary: string | null;
  viewRule: SavedPlaylistRule | null;
}

export const CUSTOM_SOURCE_ID = 'custom';

function currentViewSource(inputs: ComposerInputs): PlaylistSource | null {
  const { listedTracks: listed, currentPlaylist: playlist, trackFilterSummary: summary } = inputs;
  if (inputs.view !== 'tracks' || listed.length === 0) return null;
  const n = plural(listed.length, 'track');
  const tracks = [...listed];
  const search = trimSearch(inputs.search);
  if (playlist) {
    const smart = playlist.kind === 'smart';
    return {
      id: 'current-playlist',
      label: playlist.name,
      description: `${n} from this ${smart ? 'smart playlist' : 'playlist'}`,
      suggestedName: smart ? playlist.name : `${playlist.name} copy`,
      tracks,
      rule: null,
    };
  }
  const rule = inputs.viewRule;
  if (inputs.artistTrackFilter !== null) {
    const artist = inputs.artistTrackFilter;
    return {
      id: 'artist',
      label: summary ? `${artist} · filtered` : artist,
      description: `${n} by this artist${summary ? ` · ${summary}` : ''}`,
      suggestedName: `${artist} mix`,
      tracks,
      rule,
    };
  }
  if (inputs.hasTrackFilters) {
    return {
      id: 'filtered-tracks',
      label: 'Filtered tracks',
      description: `${n} · ${summary}`,
      suggestedName: `${summary} mix`,
      tracks,
      rule,
    };
  }
  if (search !== '') {
    return {
      id: 'search',
      label: `Search: ${search}`,
      description: `${plural(listed.length, 'matching track')}`,
      suggestedName: `${search} mix`,
      tracks,
      rule,
    };
  }
  return {
    id: 'tracks',
    label: 'All tracks',
    description: `${n} from your library`,
    suggestedName: datedPlaylistName(),
    tracks,
    rule: null,
  };
}

const sameTracks = (a: readonly Track[], b: readonly Track[]) => a.length === b.length && a.every((t, i) => t.path === b[i].path);

/** The composer's starting state, or null when the library has nothing to save. */
export function buildComposerState(inputs: ComposerInputs): ComposerState | null {
  const all = [...inputs.libraryTracks].sort(trackComparator(inputs.trackSort));
  if (all.length === 0) return null;
  const viewSource = currentViewSource(inputs);
  // A view that shows the whole library unchanged offers no separate source.
  const current = viewSource && !sameTracks(viewSource.tracks, all) ? viewSource : null;
  const custom: PlaylistSource = {
    id: CUSTOM_SOURCE_ID,
    label: 'Filtered library',
    description: 'Build a playlist from artist and genre filters.',
    suggestedName: 'Filtered mix',
    tracks: all,
    rule: null,
  };
  let initialArtist = '';
  if (inputs.artistFilter !== ALL) initialArtist = inputs.artistFilter;
  else if (inputs.artistTrackFilterMode === 'all') initialArtist = inputs.artistTrackFilter ?? current?.tracks[0]?.artist ?? '';
  return {
    sources: current ? [current, custom] : [custom],
    selectedSourceId: current ? current.id : CUSTOM_SOURCE_ID,
    libraryTracks: all,
    artistOptions: sortedDistinctTexts(all.map((t) => t.artist)),
    genreOptions: sortedDistinctTexts(all.flatMap((t) => genreLabelsOfField(trackGenre(t)))),
    initialArtist,
    initialGenre: inputs.genreFilter === ALL ? '' : inputs.genreFilter,
  };
}

export const filteredMixName = (artist: string, genre: string) => {
  const parts = [artist, genre].filter((part) => part !== '');
  return parts.length ? `${parts.join(' · ')} mix` : 'Filtered mix';
};

/** The library tracks of the chosen artist and genre ("" for any). */
export function filteredLibraryTracks(tracks: readonly Track[], artist: string, genre: string): Track[] {
  const genreKey = genre === '' ? null : normalizeGenreKey(genre);
  return tracks.filter(
    (t) => (artist === '' || t.artist === artist) && (genreKey === null || genreKeysOfField(trackGenre(t)).includes(genreKey)),
  );
}
