// The track list's props from one flat description, as the tests write them.
import type { GenreFocusOption } from '../library/libraryIndex';
import type { SavedPlaylist } from '../types';
import type { TrackPageView, TrackRowMarks, TracksCommands, TracksHeading, TracksToolbarValues, TracksViewProps } from './TracksView';
import type { OfflineRowControls } from './TrackRowActions';

export type FlatTracksViewProps = TracksHeading &
  TrackPageView &
  TracksToolbarValues &
  Omit<TrackRowMarks, 'offline'> &
  TracksCommands & {
    hideTrackToolbar?: boolean;
    playlistMode?: SavedPlaylist | null;
    playlistTracksEditable?: boolean;
    playlistPrimaryActionLabel?: string;
    smartPlaylistGenreOptions?: readonly GenreFocusOption[];
    selectedSmartPlaylistGenres?: readonly string[];
    showOfflineControls?: boolean;
  } & Partial<Omit<OfflineRowControls, 'onToggleOffline'>>;

const commandNames = (flat: FlatTracksViewProps) =>
  Object.keys(flat).filter((key) => key.startsWith('on') && typeof flat[key as keyof FlatTracksViewProps] === 'function');

export function groupedTracksViewProps(flat: FlatTracksViewProps): TracksViewProps {
  const commands = Object.fromEntries(commandNames(flat).map((key) => [key, flat[key as keyof FlatTracksViewProps]])) as unknown as TracksCommands;
  const playlistShown = flat.playlistMode || flat.smartPlaylistGenreOptions || flat.playlistPrimaryActionLabel;
  return {
    heading: { title: flat.title, subtitle: flat.subtitle, emptyTitle: flat.emptyTitle, emptyMessage: flat.emptyMessage },
    page: {
      tracks: flat.tracks,
      totalTracks: flat.totalTracks,
      currentPage: flat.currentPage,
      pageCount: flat.pageCount,
      pageStartIndex: flat.pageStartIndex,
      pageSize: flat.pageSize,
      playlistSourceTrackIndices: flat.playlistSourceTrackIndices,
      playlistSourceTotalCount: flat.playlistSourceTotalCount,
    },
    toolbar: flat.hideTrackToolbar
      ? null
      : {
          search: flat.search,
          sortValue: flat.sortValue,
          filters: flat.filters,
          filterOptions: flat.filterOptions,
          hasTrackFilters: flat.hasTrackFilters,
          saveActionLabel: flat.saveActionLabel,
        },
    playlist: playlistShown
      ? {
          saved: flat.playlistMode ?? null,
          tracksEditable: flat.playlistTracksEditable ?? true,
          primaryActionLabel: flat.playlistPrimaryActionLabel ?? '▶ Play',
          genreFocusOptions: flat.smartPlaylistGenreOptions ?? [],
          selectedGenres: flat.selectedSmartPlaylistGenres ?? [],
        }
      : null,
    rows: {
      metadataEditMode: flat.metadataEditMode,
      currentPath: flat.currentPath,
      queuePaths: flat.queuePaths,
      pendingFavoritePaths: flat.pendingFavoritePaths,
      pendingRatingPaths: flat.pendingRatingPaths,
      pendingBpmPaths: flat.pendingBpmPaths,
      activeOfflineDownloadTrackPath: flat.activeOfflineDownloadTrackPath,
      activeOfflineDownloadTrackProgress: flat.activeOfflineDownloadTrackProgress,
      offline: flat.showOfflineControls
        ? { isOfflineAvailable: flat.isOfflineAvailable ?? (() => false), pendingOfflinePaths: flat.pendingOfflinePaths ?? [] }
        : null,
    },
    commands,
  };
}
