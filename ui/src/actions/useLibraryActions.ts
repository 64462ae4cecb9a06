// The library actions the screens offer, one hook per feature: each action calls one native command,
// takes its answer and reports the outcome as a status text. None of them rejects.
import { useCallback, useEffect } from 'react';
import { isPayloadObject, NativeBridge, subscribeNativeEvent } from '../bridge/nativeBridge';
import { replaceServerWord } from '../bridge/errors';
import { useShallowStable } from '../state/stable';
import { useActionKit, type LibraryActionInputs } from './actionKit';
import { useAlbumJobs } from './useAlbumJobs';
import { useLibraryMaintenance } from './useLibraryMaintenance';
import { useOfflineActions } from './useOfflineActions';
import { usePlaylistActions } from './usePlaylistActions';
import { useTrackEdits } from './useTrackEdits';

export function useLibraryActions(inputs: LibraryActionInputs) {
  const kit = useActionKit(inputs);
  const { latest, run } = kit;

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
          (state) => latest.current.store.setState(state.bootstrap),
          () => undefined,
        );
      }),
    [latest],
  );

  const openLink = useCallback((url: string) => void run(() => NativeBridge.openExternalUrl(url)), [run]);
  const { pendingFavoritePaths, pendingRatingPaths, pendingBpmPaths, setPendingBpmPaths, ...trackEdits } = useTrackEdits(kit);
  const { pendingOfflinePaths, offlineTrackDetails, ...offline } = useOfflineActions(kit, inputs);
  const playlists = usePlaylistActions(kit);
  const { metadataRefreshAlbumKey, ...albumJobs } = useAlbumJobs(kit);
  const maintenance = useLibraryMaintenance(kit);
  // Every action keeps its identity, so the object does too: memoised rows and screens take it as it is.
  const actions = useShallowStable({ ...trackEdits, ...offline, ...playlists, ...albumJobs, ...maintenance, openLink, setPendingBpmPaths });
  const marks = useShallowStable({
    pendingFavoritePaths,
    pendingRatingPaths,
    pendingBpmPaths,
    pendingOfflinePaths,
    offlineTrackDetails,
    metadataRefreshAlbumKey,
  });
  return { actions, marks };
}

export type LibraryActions = ReturnType<typeof useLibraryActions>['actions'];
/** What the actions have under way, and the values they show. */
export type LibraryMarks = ReturnType<typeof useLibraryActions>['marks'];
