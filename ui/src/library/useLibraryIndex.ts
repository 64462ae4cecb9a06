// The library controls held by the application and the memoised values derived from the library.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { BootstrapPayload, Track } from '../types';
import type { Navigation } from '../services/useNavigation';
import { runAfterPaint, useAfterFirstPaint } from './hooks';
import { prepareSearchTexts, searchNeedle } from './search';
import { useFilterControls, type TrackFilterState } from './trackFilters';
import {
  ALL,
  albumSourceFilterOptions,
  artistSummaryFor,
  availableGenres,
  availableSourceTags,
  currentPlaylistFor,
  filterTracks,
  genreFocusOptions,
  hasTrackFilters,
  keptAlbumIndex,
  keptPathIndex,
  keptArtistIndex,
  keptLibraryFigures,
  keptTrackFilterOptions,
  pageOf,
  playlistSourceIndices,
  recentAlbums,
  scopedTracks,
  sortedTracks,
  toggledFocus,
  trackFilterSummary,
  viewRule,
  visibleAlbums,
  visibleArtists,
  withOfflineAvailability,
  type AlbumSummary,
  type FilteredTracks,
  type ArtistIndex,
  type ArtistSummary,
  type GeneratedPlaylist,
  type TrackControls,
} from './libraryIndex';

/** The controls of the library's screens; the track filters are the one value of `trackFilters`. */
export function useLibraryControls(trackFilters: TrackFilterState) {
  const [trackSearch, setTrackSearch] = useState('');
  const [trackSort, setTrackSort] = useState('title');
  const [smartGenreFocus, setSmartGenreFocus] = useState<string[]>([]);
  const [albumSort, setAlbumSort] = useState('album');
  const [albumSourceFilter, setAlbumSourceFilter] = useState(ALL);
  const [artistSort, setArtistSort] = useState('artist');
  const [artistSearch, setArtistSearch] = useState('');
  const [artistBrowseMode, setArtistBrowseMode] = useState('album');
  const [artistLayout, setArtistLayout] = useState('list');

  return {
    trackSearch,
    setTrackSearch,
    trackSort,
    setTrackSort,
    ...useFilterControls(trackFilters),
    smartGenreFocus,
    setSmartGenreFocus,
    toggleGenreFocus: useCallback((key: string) => setSmartGenreFocus((focus) => toggledFocus(focus, key)), []),
    clearGenreFocus: useCallback(() => setSmartGenreFocus([]), []),
    albumSort,
    setAlbumSort,
    albumSourceFilter,
    setAlbumSourceFilter,
    artistSort,
    setArtistSort,
    artistSearch,
    setArtistSearch,
    artistBrowseMode,
    setArtistBrowseMode,
    artistLayout,
    setArtistLayout,
  };
}

export type LibraryControls = ReturnType<typeof useLibraryControls>;

const EMPTY_TRACKS: never[] = [];
const NO_ALBUMS: AlbumSummary[] = [];
const NO_ARTISTS: ArtistSummary[] = [];

const sameExceptSearch = (a: TrackControls, b: TrackControls) =>
  a.sort === b.sort &&
  a.artistFilter === b.artistFilter &&
  a.genreFilter === b.genreFilter &&
  a.vibeFilter === b.vibeFilter &&
  a.yearFromFilter === b.yearFromFilter &&
  a.yearToFilter === b.yearToFilter &&
  a.smartGenreFocus === b.smartGenreFocus;

const INDEX_VIEWS: ReadonlySet<string> = new Set(['albums', 'album', 'artists', 'artist']);
const showsIndexes = (nav: Navigation) => INDEX_VIEWS.has(nav.view) || nav.selectedAlbumKey !== null;

function once<T>(compute: () => T): () => T {
  let value: { result: T } | null = null;
  return () => (value ??= { result: compute() }).result;
}

export function useLibraryIndex(
  appState: BootstrapPayload | null,
  offlinePaths: ReadonlySet<string>,
  generatedPlaylists: readonly GeneratedPlaylist[],
  nav: Navigation,
  controls: LibraryControls,
  tracksPageSize: number,
) {
  const tracks = appState?.library.tracks ?? EMPTY_TRACKS;
  const playlists = appState?.playlists ?? EMPTY_TRACKS;
  const sourceTagOptions = appState?.source_tag_options ?? EMPTY_TRACKS;

  const pathIndex = keptPathIndex(tracks);
  // The album and artist indexes cost a few hundred milliseconds on a large library, so the first frame
  // is drawn without them and they are built in idle time after it (the dashboard adds the sections that
  // list them when they come). A screen of albums or artists builds them at once if they are not there yet.
  const indexSteps = useMemo(() => [() => keptAlbumIndex(tracks), () => keptArtistIndex(tracks)], [tracks]);
  const indexed = useAfterFirstPaint(appState !== null, indexSteps) || showsIndexes(nav);
  const albumGroups = indexed ? keptAlbumIndex(tracks) : null;
  const albumIndex = useMemo(
    () => albumGroups && withOfflineAvailability(albumGroups, tracks, offlinePaths),
    [albumGroups, tracks, offlinePaths],
  );
  const albumSourceOptions = useMemo(() => albumSourceFilterOptions(albumIndex ?? NO_ALBUMS), [albumIndex]);
  const { albumSourceFilter, setAlbumSourceFilter } = controls;
  useEffect(() => {
    if (albumIndex && !albumSourceOptions.some((option) => option.value === albumSourceFilter)) setAlbumSourceFilter(ALL);
  }, [albumIndex, albumSourceOptions, albumSourceFilter, setAlbumSourceFilter]);
  // The sorted album and artist lists are worked out only while their screens are shown.
  const albumsShown = nav.view === 'albums';
  const shownAlbums = useMemo(
    () => (albumsShown && albumIndex ? visibleAlbums(albumIndex, albumSourceFilter, controls.albumSort) : NO_ALBUMS),
    [albumsShown, albumIndex, albumSourceFilter, controls.albumSort],
  );
  const newestAlbums = useMemo(() => albumIndex && recentAlbums(albumIndex), [albumIndex]);
  const artistIndex: ArtistIndex | null = indexed ? keptArtistIndex(tracks) : null;
  // The first frame shows how many albums and artists there are; counting them costs far less than the indexes.
  const figures = useMemo(
    () => (albumIndex && artistIndex ? { albums: albumIndex.length, artists: artistIndex.all.length } : keptLibraryFigures(tracks)),
    [albumIndex, artistIndex, tracks],
  );
  const artistsShown = nav.view === 'artists';
  const shownArtists = useMemo(
    () =>
      artistsShown && artistIndex
        ? visibleArtists(artistIndex, controls.artistBrowseMode, controls.artistSearch, controls.artistSort)
        : NO_ARTISTS,
    [artistsShown, artistIndex, controls.artistBrowseMode, controls.artistSearch, controls.artistSort],
  );
  const selectedArtistSummary = useMemo(
    () => artistIndex && artistSummaryFor(artistIndex, nav.selectedArtist, nav.selectedArtistMode),
    [artistIndex, nav.selectedArtist, nav.selectedArtistMode],
  );
  const selectedAlbum = useMemo(
    () => albumIndex?.find((album) => album.key === nav.selectedAlbumKey) ?? null,
    [albumIndex, nav.selectedAlbumKey],
  );

  const currentPlaylist = useMemo(
    () => currentPlaylistFor(nav.selectedPlaylist, playlists, generatedPlaylists, pathIndex),
    [nav.selectedPlaylist, playlists, generatedPlaylists, pathIndex],
  );
  // A selection whose playlist went away is dropped.
  const { selectedPlaylist, setSelectedPlaylist } = nav;
  useEffect(() => {
    if (selectedPlaylist && !currentPlaylist) setSelectedPlaylist(null);
  }, [selectedPlaylist, currentPlaylist, setSelectedPlaylist]);

  const smartId = currentPlaylist?.kind === 'smart' ? currentPlaylist.id : null;
  const focusOptions = useMemo(
    () => (currentPlaylist?.kind === 'smart' ? genreFocusOptions(currentPlaylist.tracks) : []),
    [currentPlaylist],
  );
  const { setSmartGenreFocus } = controls;
  useEffect(() => setSmartGenreFocus([]), [smartId, setSmartGenreFocus]);
  useEffect(() => {
    const keys = new Set(focusOptions.map((option) => option.key));
    setSmartGenreFocus((focus) => (focus.every((key) => keys.has(key)) ? focus : focus.filter((key) => keys.has(key))));
  }, [focusOptions, setSmartGenreFocus]);

  // The track list is worked out only while it is shown; leaving and re-entering the view resets its page.
  const listShown = nav.view === 'tracks';
  const scoped = useMemo(
    () =>
      !listShown
        ? EMPTY_TRACKS
        : scopedTracks(tracks, {
            playlist: currentPlaylist,
            selectedAlbumKey: nav.selectedAlbumKey,
            artistTrackFilter: nav.artistTrackFilter,
            artistTrackFilterMode: nav.artistTrackFilterMode,
          }),
    [listShown, tracks, currentPlaylist, nav.selectedAlbumKey, nav.artistTrackFilter, nav.artistTrackFilterMode],
  );
  const filterOptions = useMemo(() => keptTrackFilterOptions(scoped), [scoped]);
  // Sorting first and filtering after keeps a keystroke in the search from re-sorting the library:
  // a stable sort of a subset gives the same order as the subset of the sorted whole.
  const ordered = useMemo(
    () => (currentPlaylist ? scoped : sortedTracks(scoped, controls.trackSort)),
    [scoped, currentPlaylist, controls.trackSort],
  );
  // The texts a search reads, in the order it lists, are worked out only while the list is shown (a search
  // finishes what is left): the idle time after a start on another screen is not spent on them.
  useEffect(() => runAfterPaint(prepareSearchTexts(ordered), () => undefined), [ordered]);
  const trackControls: TrackControls = useMemo(
    () => ({
      search: controls.trackSearch,
      sort: controls.trackSort,
      artistFilter: controls.artistFilter,
      genreFilter: controls.genreFilter,
      vibeFilter: controls.vibeFilter,
      yearFromFilter: controls.yearFromFilter,
      yearToFilter: controls.yearToFilter,
      smartGenreFocus: controls.smartGenreFocus,
    }),
    [
      controls.trackSearch,
      controls.trackSort,
      controls.artistFilter,
      controls.genreFilter,
      controls.vibeFilter,
      controls.yearFromFilter,
      controls.yearToFilter,
      controls.smartGenreFocus,
    ],
  );
  // Typing more of a search only narrows the rows already found, so it starts from the previous result.
  const lastFilter = useRef<{ ordered: Track[]; playlist: typeof currentPlaylist; controls: TrackControls; result: FilteredTracks } | null>(
    null,
  );
  const listedTracks = useMemo(() => {
    const last = lastFilter.current;
    const narrowed =
      last?.result.texts != null &&
      last.ordered === ordered &&
      last.playlist === currentPlaylist &&
      sameExceptSearch(last.controls, trackControls) &&
      searchNeedle(trackControls.search).includes(searchNeedle(last.controls.search))
        ? last.result
        : null;
    const result = narrowed
      ? filterTracks(narrowed.tracks, currentPlaylist, trackControls, narrowed.texts)
      : filterTracks(ordered, currentPlaylist, trackControls);
    lastFilter.current = { ordered, playlist: currentPlaylist, controls: trackControls, result };
    return result.tracks;
  }, [ordered, currentPlaylist, trackControls]);
  const sourceIndices = useMemo(() => playlistSourceIndices(listedTracks, currentPlaylist), [listedTracks, currentPlaylist]);
  const page = useMemo(
    () => pageOf(listedTracks, sourceIndices, nav.tracksPage, tracksPageSize),
    [listedTracks, sourceIndices, nav.tracksPage, tracksPageSize],
  );

  // Page rules: back to the first page when the list changes its meaning, and never past the last page.
  const { setTracksPage } = nav;
  useEffect(() => {
    setTracksPage(1);
  }, [
    nav.view,
    trackControls,
    nav.selectedAlbumKey,
    nav.artistTrackFilter,
    nav.artistTrackFilterMode,
    nav.selectedPlaylist?.kind,
    nav.selectedPlaylist?.id,
    setTracksPage,
  ]);
  useEffect(() => {
    setTracksPage((current) => Math.min(Math.max(current, 1), page.pageCount));
  }, [page.pageCount, setTracksPage]);

  // The editors' option lists are built when an editor first asks for them.
  const genres = useMemo(() => once(() => availableGenres(tracks)), [tracks]);
  const sourceTags = useMemo(() => once(() => availableSourceTags(tracks, sourceTagOptions)), [tracks, sourceTagOptions]);
  const rule = useMemo(
    () =>
      viewRule({
        view: nav.view,
        playlist: currentPlaylist,
        controls: trackControls,
        artistTrackFilter: nav.artistTrackFilter,
        artistTrackFilterMode: nav.artistTrackFilterMode,
      }),
    [nav.view, currentPlaylist, trackControls, nav.artistTrackFilter, nav.artistTrackFilterMode],
  );

  return {
    pathIndex,
    /** The album index, and the recent albums and artist index below: null until built, off the album and artist screens. */
    albumIndex,
    albumSourceFilterOptions: albumSourceOptions,
    visibleAlbums: shownAlbums,
    recentAlbums: newestAlbums,
    artistIndex,
    /** How many albums and artists the indexes list, there before them. */
    figures,
    visibleArtists: shownArtists,
    selectedArtistSummary,
    selectedAlbum,
    currentPlaylist,
    genreFocusOptions: focusOptions,
    scopedTracks: scoped,
    filterOptions,
    listedTracks,
    page,
    playlistSourceTotalCount: currentPlaylist?.kind === 'manual' ? currentPlaylist.tracks.length : 0,
    availableGenres: genres,
    availableSourceTags: sourceTags,
    hasTrackFilters: hasTrackFilters(currentPlaylist, trackControls),
    trackFilterSummary: trackFilterSummary(currentPlaylist, trackControls),
    smartFocusActive: currentPlaylist?.kind === 'smart' && controls.smartGenreFocus.length > 0,
    viewRule: rule,
  };
}

export type LibraryIndex = ReturnType<typeof useLibraryIndex>;
