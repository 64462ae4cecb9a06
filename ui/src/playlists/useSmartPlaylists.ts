// The generated playlists and the seasonal playback pool, rebuilt when the library or the day changes.
// Both are worked out in steps after the frame that shows the library, so that a large library appears
// at once and stays responsive; until they are done the lists built before (or none) are shown.
import { useEffect, useMemo, useState } from 'react';
import type { Track } from '../types';
import { runAfterPaint, useDayKey } from '../library/hooks';
import { playlistSections, smartListsOf, type SmartLists } from './smartPlaylists';

const NOTHING_YET: SmartLists = { automaticPlaybackTracks: [], generatedPlaylists: [] };

export function useSmartPlaylists(tracks: readonly Track[], featuredSeed: number) {
  const dayKey = useDayKey();
  const [lists, setLists] = useState(NOTHING_YET);
  // The day key stands for "today": both lists read the clock when it changes.
  useEffect(() => runAfterPaint(smartListsOf(tracks), setLists), [tracks, dayKey, featuredSeed]);
  const sections = useMemo(() => playlistSections(lists.generatedPlaylists), [lists.generatedPlaylists]);
  return { ...lists, playlistSections: sections };
}
