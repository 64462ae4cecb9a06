// The generated playlists and the seasonal playback pool, rebuilt when the library or the day changes.
import { useMemo } from 'react';
import type { Track } from '../types';
import { useDayKey } from '../library/hooks';
import { buildSmartPlaylists, filterInSeason, playlistSections } from './smartPlaylists';

export function useSmartPlaylists(tracks: readonly Track[], featuredSeed: number) {
  const dayKey = useDayKey();
  // The day key stands for "today": both lists read the clock when it changes.
  const automaticPlaybackTracks = useMemo(() => filterInSeason(tracks), [tracks, dayKey]); // eslint-disable-line react-hooks/exhaustive-deps
  const generatedPlaylists = useMemo(() => buildSmartPlaylists(tracks), [tracks, dayKey, featuredSeed]); // eslint-disable-line react-hooks/exhaustive-deps
  const sections = useMemo(() => playlistSections(generatedPlaylists), [generatedPlaylists]);
  return { automaticPlaybackTracks, generatedPlaylists, playlistSections: sections };
}
