// One current view, the selections that go with it, and single back targets for the detail screens.
import { useCallback, useRef, useState } from 'react';

export type View = 'dashboard' | 'tracks' | 'albums' | 'album' | 'artists' | 'artist' | 'collection' | 'settings' | 'about';
export type ArtistMode = 'all' | 'album';
export interface PlaylistSelection {
  kind: 'manual' | 'smart';
  id: string;
}

/** One arrival at a screen: a new object for every navigation, whether or not the view changed. */
export interface Visit {
  view: View;
  /** Back to the screen that opened a detail screen, rather than a newly opened one. */
  returning: boolean;
}

export function useNavigation() {
  const [visit, setVisit] = useState<Visit>({ view: 'dashboard', returning: false });
  const { view } = visit;
  const [featuredSeed, setFeaturedSeed] = useState(0);
  const [selectedAlbumKey, setSelectedAlbumKey] = useState<string | null>(null);
  const [artistTrackFilter, setArtistTrackFilter] = useState<string | null>(null);
  const [artistTrackFilterMode, setArtistTrackFilterMode] = useState<ArtistMode>('all');
  const [selectedArtist, setSelectedArtist] = useState<string | null>(null);
  const [selectedArtistMode, setSelectedArtistMode] = useState<ArtistMode>('all');
  const [selectedPlaylist, setSelectedPlaylist] = useState<PlaylistSelection | null>(null);
  const [tracksPage, setTracksPage] = useState(1);
  const albumBackTarget = useRef<View>('albums');
  const artistBackTarget = useRef<View>('artists');
  const viewRef = useRef(view);
  viewRef.current = view;

  const go = useCallback((next: View, returning = false) => setVisit({ view: next, returning }), []);

  const navigate = useCallback((next: View) => go(next), [go]);

  const openAlbum = useCallback(
    (albumKey: string) => {
      albumBackTarget.current = viewRef.current;
      setSelectedAlbumKey(albumKey);
      setArtistTrackFilter(null);
      setSelectedPlaylist(null);
      go('album');
    },
    [go],
  );

  const openArtist = useCallback(
    (name: string, mode: ArtistMode = 'all') => {
      // An artist opened from an album screen returns to the album list: the album selection is cleared here.
      artistBackTarget.current = viewRef.current === 'album' ? albumBackTarget.current : viewRef.current;
      setSelectedArtist(name);
      setSelectedArtistMode(mode);
      setSelectedAlbumKey(null);
      setSelectedPlaylist(null);
      go('artist');
    },
    [go],
  );

  const showArtistTracks = useCallback(
    (name: string, mode: ArtistMode = 'all') => {
      setArtistTrackFilter(name);
      setArtistTrackFilterMode(mode);
      setSelectedAlbumKey(null);
      setSelectedPlaylist(null);
      go('tracks');
    },
    [go],
  );

  const selectPlaylist = useCallback(
    (kind: PlaylistSelection['kind'], id: string) => {
      setSelectedPlaylist({ kind, id });
      setSelectedAlbumKey(null);
      setArtistTrackFilter(null);
      go('tracks');
    },
    [go],
  );

  const clearSelection = useCallback(() => {
    setSelectedAlbumKey(null);
    setArtistTrackFilter(null);
    setSelectedPlaylist(null);
  }, []);

  const backFromAlbum = useCallback(() => {
    setSelectedAlbumKey(null);
    go(albumBackTarget.current, true);
  }, [go]);

  const backFromArtist = useCallback(() => go(artistBackTarget.current, true), [go]);

  return {
    view,
    visit,
    navigate,
    featuredSeed,
    shuffleFeatured: useCallback(() => setFeaturedSeed((seed) => seed + 1), []),
    selectedAlbumKey,
    /** Follows an album to a new key (its tags changed) without leaving the screen. */
    setSelectedAlbumKey,
    artistTrackFilter,
    artistTrackFilterMode,
    selectedArtist,
    selectedArtistMode,
    selectedPlaylist,
    setSelectedPlaylist,
    tracksPage,
    setTracksPage,
    openAlbum,
    openArtist,
    showArtistTracks,
    selectPlaylist,
    clearSelection,
    backFromAlbum,
    backFromArtist,
  };
}

export type Navigation = ReturnType<typeof useNavigation>;
