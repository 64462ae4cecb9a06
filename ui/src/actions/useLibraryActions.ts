// The library actions the screens offer: each calls one native command, takes its answer and reports
// the outcome as a status text. None of them rejects.
import { useCallback, useEffect, useMemo, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { isPayloadObject, NativeBridge, subscribeNativeEvent } from '../bridge/nativeBridge';
import { classifyBackendError, errorMessage, replaceServerWord, type BackendErrorClass } from '../bridge/errors';
import type { JobEvents } from '../app/useJobEvents';
import { appendLogLine } from '../app/useJobEvents';
import type { PlaylistSelection } from '../app/useNavigation';
import { albumKeyDiscriminator } from '../library/albums';
import { starLabel } from '../library/format';
import { sortedDistinctTexts } from '../library/listing';
import type { BootstrapPayload, MetadataEditMode, OfflineDownloadEntry, SavedPlaylist, Track } from '../types';
import { chooseFolder } from './nativeDialog';
import { askConfirm, askName } from '../editors/questions';
import {
  adjustedBpm,
  distinctInOrder,
  lastPathPart,
  nextFrame,
  patchTracks,
  titleForPath,
  withPaths,
  withoutPaths,
} from './libraryEdits';

export type BpmAdjustment = 'half' | 'double' | 'reset';

export interface LibraryActionInputs {
  appState: BootstrapPayload | null;
  setAppState: Dispatch<SetStateAction<BootstrapPayload | null>>;
  setStatus(text: string): void;
  setBusyLabel(label: string | null): void;
  metadataEditMode: MetadataEditMode;
  isServerMode: boolean;
  pathIndex: ReadonlyMap<string, Track>;
  selectedPlaylist: PlaylistSelection | null;
  clearSelection(): void;
  setSelectedAlbumKey(key: string | null): void;
  offlineDownloads: readonly OfflineDownloadEntry[];
  setOfflineDownloads(entries: OfflineDownloadEntry[]): void;
  jobs: JobEvents;
  /** Lets the server heartbeat back off after a failed server-mode BPM run. */
  reportServerFailure?(errorClass: BackendErrorClass, message: string): void;
}

type PendingSetter = Dispatch<SetStateAction<string[]>>;

/** Failures of a server-mode BPM run that suspend the server checks. */
const SUSPENDING_FAILURES: ReadonlySet<BackendErrorClass> = new Set(['authentication', 'configuration', 'throttled']);

/**
 * Appends to a job log that pushed events may be appending to at the same moment. The job logs are
 * React state cells, so their setters take an update function.
 */
const appendLogTo = (setLog: JobEvents['setMaintenanceLog'], text: string) =>
  (setLog as Dispatch<SetStateAction<string[]>>)((log) => appendLogLine(log, text));

const addPending = (set: PendingSetter, path: string) => set((paths) => (paths.includes(path) ? paths : [...paths, path]));
const dropPending = (set: PendingSetter, path: string) => set((paths) => paths.filter((p) => p !== path));

export function useLibraryActions(inputs: LibraryActionInputs) {
  const latest = useRef(inputs);
  latest.current = inputs;
  const [pendingFavoritePaths, setPendingFavoritePaths] = useState<string[]>([]);
  const [pendingRatingPaths, setPendingRatingPaths] = useState<string[]>([]);
  const [pendingBpmPaths, setPendingBpmPaths] = useState<string[]>([]);
  const [pendingOfflinePaths, setPendingOfflinePaths] = useState<string[]>([]);
  const [metadataRefreshAlbumKey, setMetadataRefreshAlbumKey] = useState<string | null>(null);

  /** Runs a command, reports its failure as a status, and keeps the busy label for its duration. */
  const run = useCallback(async <T,>(work: () => Promise<T>, busy?: string, onFailure?: (message: string) => void) => {
    const { setStatus, setBusyLabel } = latest.current;
    if (busy) setBusyLabel(busy);
    try {
      return { ok: true as const, value: await work() };
    } catch (reason) {
      const message = errorMessage(reason);
      onFailure?.(message);
      setStatus(message);
      return { ok: false as const };
    } finally {
      if (busy) setBusyLabel(null);
    }
  }, []);

  const apply = useCallback((payload: BootstrapPayload) => latest.current.setAppState(payload), []);

  // What a server edit's answer could not say: an album write-back the server refused (the native side has
  // then cached the server's own library again, which replaces the edit shown here), or a change that was
  // saved although the library could not be reloaded.
  useEffect(
    () =>
      subscribeNativeEvent('backend-edit-notice', (payload) => {
        if (!isPayloadObject(payload) || typeof payload.message !== 'string') return;
        latest.current.setStatus(replaceServerWord(payload.message));
        if (payload.libraryChanged !== true) return;
        NativeBridge.bootstrapCachedAppState().then(
          (state) => latest.current.setAppState(state.bootstrap),
          () => undefined,
        );
      }),
    [],
  );

  /** Favourite and rating changes show at once and are undone on exactly those paths when the call fails. */
  const optimisticTrackEdit = useCallback(
    async <K extends 'is_favorite' | 'rating'>(
      track: Track,
      field: K,
      value: Track[K],
      pending: PendingSetter,
      call: () => Promise<BootstrapPayload>,
      success: string,
    ) => {
      const { setAppState, setStatus } = latest.current;
      const previous = track[field] ?? null;
      addPending(pending, track.path);
      setAppState((state) => state && patchTracks(state, [track.path], { [field]: value }));
      try {
        apply(await call());
        setStatus(success);
      } catch (reason) {
        setAppState((state) => state && patchTracks(state, [track.path], { [field]: previous }));
        setStatus(errorMessage(reason));
      } finally {
        dropPending(pending, track.path);
      }
    },
    [apply],
  );

  const toggleFavorite = useCallback(
    (track: Track, favorite: boolean) =>
      optimisticTrackEdit(
        track,
        'is_favorite',
        favorite,
        setPendingFavoritePaths,
        () => NativeBridge.setTrackFavorite(track.path, favorite),
        `${favorite ? 'Added' : 'Removed'} favourite · ${track.title}`,
      ),
    [optimisticTrackEdit],
  );

  const setTrackRating = useCallback(
    (track: Track, rating: number | null) =>
      optimisticTrackEdit(
        track,
        'rating',
        rating,
        setPendingRatingPaths,
        () => NativeBridge.setTrackRating(track.path, rating),
        rating === null ? `Cleared rating · ${track.title}` : `Updated rating · ${track.title} · ${starLabel(rating)}`,
      ),
    [optimisticTrackEdit],
  );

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
    [run],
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
    [changeOfflineCopies],
  );

  const clearOfflineDownloads = useCallback(async () => {
    const paths = latest.current.offlineDownloads.map((entry) => entry.track_path);
    if (paths.length) await changeOfflineCopies(paths, false, 'offline cache');
  }, [changeOfflineCopies]);

  const adjustTrackBpm = useCallback(
    async (track: Track, action: BpmAdjustment) => {
      const mode = latest.current.metadataEditMode;
      addPending(setPendingBpmPaths, track.path);
      const result = await run(() => {
        if (mode === 'tessan_only') return NativeBridge.adjustTrackBpm(track.path, action);
        if (action === 'reset') {
          throw new Error('Reset is only available while Dusklane Audio Library-only BPM edits are active');
        }
        return NativeBridge.saveTrackBpm(track.path, adjustedBpm(track.bpm, action), 'write_to_files');
      });
      if (result.ok) {
        apply(result.value);
        const done = { reset: 'Reset BPM correction', double: 'Doubled BPM', half: 'Halved BPM' }[action];
        latest.current.setStatus(`${mode === 'write_to_files' ? 'Updated file BPM' : done} · ${track.title}`);
      }
      dropPending(setPendingBpmPaths, track.path);
    },
    [run, apply],
  );

  const renamePlaylist = useCallback(
    async (playlist: SavedPlaylist) => {
      const name = (await askName({ title: 'Rename playlist', label: 'Playlist name', value: playlist.name, action: 'Rename' }))?.trim();
      if (!name || name === playlist.name) return;
      const result = await run(() => NativeBridge.renamePlaylist(playlist.id, name), 'Renaming playlist…');
      if (!result.ok) return;
      apply(result.value);
      latest.current.setStatus(`Renamed playlist · ${name}`);
    },
    [run, apply],
  );

  const deletePlaylist = useCallback(
    async (playlist: SavedPlaylist) => {
      if (!(await askConfirm({ title: 'Delete playlist', message: `Delete "${playlist.name}"?`, action: 'Delete' }))) return;
      const result = await run(() => NativeBridge.deletePlaylist(playlist.id), 'Deleting playlist…');
      if (!result.ok) return;
      apply(result.value);
      const { selectedPlaylist, clearSelection, setStatus } = latest.current;
      if (selectedPlaylist?.kind === 'manual' && selectedPlaylist.id === playlist.id) clearSelection();
      setStatus(`Deleted playlist · ${playlist.name}`);
    },
    [run, apply],
  );

  const movePlaylistTrack = useCallback(
    async (playlistId: string, fromIndex: number, toIndex: number) => {
      const result = await run(() => NativeBridge.movePlaylistTrack(playlistId, fromIndex, toIndex));
      if (!result.ok) return;
      apply(result.value);
      latest.current.setStatus('Playlist reordered');
    },
    [run, apply],
  );

  const removePlaylistTrack = useCallback(
    async (playlistId: string, index: number) => {
      const result = await run(() => NativeBridge.removePlaylistTrack(playlistId, index));
      if (!result.ok) return;
      apply(result.value);
      latest.current.setStatus('Removed from playlist');
    },
    [run, apply],
  );

  const refreshAlbumMetadata = useCallback(
    async (album: string, albumArtist: string, albumKey: string) => {
      setMetadataRefreshAlbumKey(albumKey);
      latest.current.setStatus(`Refreshing metadata for ${album}`);
      const result = await run(
        () => NativeBridge.refreshAlbumMetadataFromMusicbrainz(album, albumArtist),
        'Refreshing MusicBrainz metadata…',
      );
      if (result.ok) {
        const outcome = result.value;
        apply(outcome.bootstrap);
        if (outcome.status === 'matched') {
          const title = outcome.release_title ?? album;
          const artist = outcome.release_artist ?? albumArtist;
          // Keep the album screen on the retagged album.
          latest.current.setSelectedAlbumKey([title, artist, albumKeyDiscriminator(albumKey)].join('\0'));
        }
        const n = outcome.updated_track_count;
        const messages: Record<string, string> = {
          matched: `Metadata updated from MusicBrainz · ${n} ${n === 1 ? 'track' : 'tracks'} refined`,
          ambiguous: 'Multiple MusicBrainz releases looked plausible · imported tags left untouched',
          no_match: 'No confident MusicBrainz match found',
        };
        latest.current.setStatus(messages[outcome.status] ?? outcome.message);
      } else if (!latest.current.isServerMode) {
        // A write to the files that stopped part-way has changed some of them: show the library as it now is.
        await NativeBridge.bootstrapCachedAppState().then(
          (state) => latest.current.setAppState(state.bootstrap),
          () => undefined,
        );
      }
      setMetadataRefreshAlbumKey(null);
    },
    [run, apply],
  );

  const runBpmAnalysis = useCallback(
    async (tracks: readonly Track[], label: string) => {
      const paths = sortedDistinctTexts(tracks.map((track) => track.path));
      const { jobs, setStatus } = latest.current;
      if (paths.length === 0) {
        setStatus('No tracks are available for BPM analysis');
        return;
      }
      jobs.setBpmRunning(true);
      jobs.setBpmProgress(null);
      jobs.setBpmCurrentPath(null);
      const result = await run(
        async () => {
          await nextFrame();
          return NativeBridge.runBpmAnalysisForTracks(paths);
        },
        `Analyzing BPM · ${label}…`,
        (message) => {
          const { isServerMode, reportServerFailure } = latest.current;
          const errorClass = classifyBackendError(message);
          if (isServerMode && SUSPENDING_FAILURES.has(errorClass)) reportServerFailure?.(errorClass, message);
        },
      );
      if (result.ok) {
        apply(result.value);
        const where = latest.current.metadataEditMode === 'write_to_files' ? 'to the original files' : 'in Dusklane Audio Library';
        latest.current.setStatus(`BPM analysis finished · applied detected BPMs ${where} · ${label}`);
      }
      jobs.setBpmRunning(false);
      jobs.setBpmCurrentPath(null);
    },
    [run, apply],
  );

  const addFolder = useCallback(async () => {
    const folder = await chooseFolder();
    if (folder === null) return;
    latest.current.setStatus(`Scanning ${folder}`);
    const result = await run(() => NativeBridge.scanLibrary(folder), 'Scanning…');
    if (!result.ok) return;
    apply(result.value);
    latest.current.setStatus(`Imported ${result.value.library.track_count} tracks`);
  }, [run, apply]);

  const runMaintenance = useCallback(async () => {
    const { jobs } = latest.current;
    jobs.setMaintenanceRunning(true);
    jobs.setMaintenanceLog(appendLogLine([], 'Queued maintenance run…'));
    const result = await run(
      async () => {
        await nextFrame();
        return NativeBridge.runMaintenance();
      },
      'Running maintenance…',
      (message) => appendLogTo(jobs.setMaintenanceLog, `Maintenance failed · ${message}`),
    );
    if (result.ok) {
      apply(result.value);
      latest.current.setStatus(`Library synced · ${result.value.library.track_count} tracks`);
    }
    jobs.setMaintenanceRunning(false);
  }, [run, apply]);

  const runLoudnessAnalysis = useCallback(async () => {
    const { jobs, isServerMode, setStatus } = latest.current;
    if (isServerMode) {
      setStatus('Dusklane Audio Library backend manages loudness analysis for this library');
      return;
    }
    jobs.setLoudnessRunning(true);
    jobs.setLoudnessLog(appendLogLine([], 'Queued loudness analysis…'));
    jobs.setLoudnessProgress(null);
    jobs.setLoudnessFailures([]);
    const result = await run(
      async () => {
        await nextFrame();
        return NativeBridge.runLoudnessAnalysis();
      },
      'Analyzing loudness…',
      (message) => appendLogTo(jobs.setLoudnessLog, `Loudness analysis failed · ${message}`),
    );
    if (result.ok) {
      apply(result.value);
      latest.current.setStatus('Volume leveling analysis finished');
    }
    jobs.setLoudnessRunning(false);
  }, [run, apply]);

  const removeLibraryRoot = useCallback(
    async (folder: string) => {
      const result = await run(() => NativeBridge.removeLibraryRoot(folder), 'Removing folder…');
      if (!result.ok) return;
      apply(result.value);
      latest.current.setStatus(`Removed ${folder}`);
    },
    [run, apply],
  );

  const copyLoudnessFailures = useCallback(async () => {
    const failures = latest.current.jobs.loudnessFailures;
    if (failures.length === 0) return;
    const text = failures.map(({ path, reason }) => (reason ? `${path} — ${reason}` : path)).join('\n');
    const result = await run(() => navigator.clipboard.writeText(text));
    if (result.ok) {
      latest.current.setStatus(failures.length === 1 ? 'Copied 1 failed file path' : `Copied ${failures.length} failed file paths`);
    }
  }, [run]);

  const openLink = useCallback((url: string) => void run(() => NativeBridge.openExternalUrl(url)), [run]);

  // Values the settings screen shows for the offline copies.
  const { offlineDownloads, pathIndex } = inputs;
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
    pendingFavoritePaths,
    pendingRatingPaths,
    pendingBpmPaths,
    setPendingBpmPaths,
    pendingOfflinePaths,
    metadataRefreshAlbumKey,
    offlineTrackDetails,
    toggleFavorite,
    setTrackRating,
    changeOfflineCopies,
    toggleTrackOffline,
    changeAlbumOffline,
    removeOfflineTrack,
    clearOfflineDownloads,
    adjustTrackBpm,
    renamePlaylist,
    deletePlaylist,
    movePlaylistTrack,
    removePlaylistTrack,
    refreshAlbumMetadata,
    runBpmAnalysis,
    addFolder,
    runMaintenance,
    runLoudnessAnalysis,
    removeLibraryRoot,
    copyLoudnessFailures,
    openLink,
  };
}

export type LibraryActions = ReturnType<typeof useLibraryActions>;

/** The display name of the track an offline progress is working on. */
export function offlineDownloadCurrentLabel(currentPath: string | null | undefined, pathIndex: ReadonlyMap<string, Track>): string | null {
  if (!currentPath) return null;
  return pathIndex.get(currentPath)?.title || lastPathPart(currentPath);
}
