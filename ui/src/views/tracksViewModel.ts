// What the track list shows around its rows: title, eyebrow, empty texts and the playlist actions.
import type { CurrentPlaylist } from '../library/libraryIndex';
import { trimSearch } from '../library/search';
import type { Track } from '../types';

export interface TracksViewScope {
  playlist: CurrentPlaylist | null;
  selectedAlbum: { album: string; artist: string | null } | null;
  selectedAlbumKey: string | null;
  artistTrackFilter: string | null;
  artistTrackFilterMode: string;
  libraryTrackCount: number;
}

export function tracksViewTitle({ playlist, selectedAlbum, artistTrackFilter }: TracksViewScope): string {
  return playlist?.name ?? selectedAlbum?.album ?? artistTrackFilter ?? 'All tracks';
}

export function tracksViewSubtitle(scope: TracksViewScope): string {
  if (scope.playlist) return scope.playlist.description;
  if (scope.selectedAlbumKey !== null) return scope.selectedAlbum?.artist ? `Album · ${scope.selectedAlbum.artist}` : 'Album';
  if (scope.artistTrackFilter !== null) return scope.artistTrackFilterMode === 'album' ? 'Album artist' : 'Artist';
  return `${scope.libraryTrackCount} tracks in your library`;
}

export interface EmptyStateInputs extends TracksViewScope {
  search: string;
  smartFocusActive: boolean;
  hasTrackFilters: boolean;
}

/** The first matching explanation of an empty list. */
export function tracksEmptyState(inputs: EmptyStateInputs): { emptyTitle: string; emptyMessage: string } {
  const smart = inputs.playlist?.kind === 'smart';
  const search = trimSearch(inputs.search);
  const rows: [boolean, string, string][] = [
    [inputs.libraryTrackCount === 0, 'No tracks yet', 'Add a folder from the sidebar to import FLAC, ALAC, WAV, MP3, OGG, M4A, and more.'],
    [!smart && search !== '', 'No matching tracks', `Try a different search than “${search}”.`],
    [inputs.smartFocusActive, 'No tracks match this mix', 'Try a different genre combination or clear the mix focus.'],
    [inputs.hasTrackFilters, 'No tracks match these filters', 'Try widening the artist, genre, vibe, or year range filters.'],
    [inputs.playlist?.kind === 'manual', 'No tracks in this playlist', 'This saved playlist is empty right now.'],
    [
      inputs.artistTrackFilter !== null,
      'No tracks for this artist',
      `No imported tracks are currently linked to ${inputs.artistTrackFilter}.`,
    ],
    [smart, 'No tracks in this playlist', 'This playlist does not have any tracks available right now.'],
    [true, 'No tracks found', 'There is nothing to show in this view yet.'],
  ];
  const [, emptyTitle, emptyMessage] = rows.find(([applies]) => applies)!;
  return { emptyTitle, emptyMessage };
}

/** The listed tracks with repeated paths removed, first kept. */
export function distinctTracks(tracks: readonly Track[]): Track[] {
  const seen = new Set<string>();
  return tracks.filter((track) => !seen.has(track.path) && seen.add(track.path));
}

export function playlistPrimaryLabel(loaded: boolean, playing: boolean): string {
  if (!loaded) return '▶ Play';
  return playing ? '⏸ Pause' : '▶ Resume';
}
