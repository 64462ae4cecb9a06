// Offline copies of server tracks: download and remove them per track, album or all at once, and the
// values the settings screen shows of them.
import { useCallback, useMemo, useState } from 'react';
import { NativeBridge } from '../bridge/nativeBridge';
import { distinctInOrder, lastPathPart, titleForPath, withPaths, withoutPaths } from '../library/edits';
import { sortedDistinctTexts } from '../library/listing';
import type { Track } from '../types';
import type { ActionKit, LibraryActionInputs } from './actionKit';

export function useOfflineActions(
  { latest, run }: ActionKit,
  { offlineDownloads, pathIndex }: Pick<LibraryActionInputs, 'offlineDownloads' | 'pathIndex'>,
) {
  const [pendingOfflinePaths, setPendingOfflinePaths] = useState<string[]>([]);

  const changeOfflineCopies = useCallback(
    async (givenPaths: readonly string[], download: boolean, label: string) => {
      const paths = distinctInOrder(givenPaths);
      if (paths.length === 0) return;
      setPendingOfflinePaths((set) => withPaths(set, paths));
      const result = await run(() => (download ? NativeBridge.downloadOfflineTracks(paths) : NativeBridge.removeOfflineTracks(paths)));
      if (result.ok) {
        latest.current.setOfflineDownloads(result.value);
        const removal = paths.length === 1 ? 'Removed offline copy' : 'Removed offline copies';
        latest.current.setStatus(`${download ? 'Downloaded for offline playback' : removal} · ${label}`);
      }
      setPendingOfflinePaths((set) => withoutPaths(set, paths));
    },
    [latest, run],
  );

  const toggleTrackOffline = useCallback(
    (track: Track, download: boolean) => changeOfflineCopies([track.path], download, track.title),
    [changeOfflineCopies],
  );

  const changeAlbumOffline = useCallback(
    async (tracks: readonly Track[], download: boolean, label: string) => {
      const paths = sortedDistinctTexts(tracks.map((track) => track.path));
      if (paths.length) await changeOfflineCopies(paths, download, label);
    },
    [changeOfflineCopies],
  );

  const removeOfflineTrack = useCallback(
    (path: string) => changeOfflineCopies([path], false, latest.current.pathIndex.get(path)?.title ?? 'Selected track'),
    [latest, changeOfflineCopies],
  );

  const clearOfflineDownloads = useCallback(async () => {
    const paths = latest.current.offlineDownloads.map((entry) => entry.track_path);
    if (paths.length) await changeOfflineCopies(paths, false, 'offline cache');
  }, [latest, changeOfflineCopies]);

  // Values the settings screen shows for the offline copies.
  const offlineTrackDetails = useMemo(() => {
    const details = new Map<string, { title: string; subtitle: string }>();
    for (const entry of offlineDownloads) {
      const path = entry.track_path;
      const track = pathIndex.get(path);
      // A copy made in server mode kept its track's names for local-folder mode, whose library lacks the track.
      const named = track ?? entry;
      const subtitle = named.artist ? (named.album ? `${named.artist} — ${named.album}` : named.artist) : path;
      details.set(path, { title: track ? titleForPath(path, pathIndex) : entry.title || lastPathPart(path), subtitle });
    }
    return details;
  }, [offlineDownloads, pathIndex]);

  return {
    pendingOfflinePaths,
    offlineTrackDetails,
    changeOfflineCopies,
    toggleTrackOffline,
    changeAlbumOffline,
    removeOfflineTrack,
    clearOfflineDownloads,
  };
}

/** The display name of the track an offline progress is working on. */
export function offlineDownloadCurrentLabel(currentPath: string | null | undefined, pathIndex: ReadonlyMap<string, Track>): string | null {
  if (!currentPath) return null;
  return pathIndex.get(currentPath)?.title || lastPathPart(currentPath);
}
