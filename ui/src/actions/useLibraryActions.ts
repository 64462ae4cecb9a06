// The library actions the screens offer, one hook per feature: each action calls one native command,
// takes its answer and reports the outcome as a status text. None of them rejects.
import { useCallback, useEffect } from 'react';
import { isPayloadObject, NativeBridge, subscribeNativeEvent } from '../bridge/nativeBridge';
import { replaceServerWord } from '../bridge/errors';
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
          (state) => latest.current.setAppState(state.bootstrap),
          () => undefined,
        );
      }),
    [latest],
  );

  const openLink = useCallback((url: string) => void run(() => NativeBridge.openExternalUrl(url)), [run]);
  const trackEdits = useTrackEdits(kit);
  const offline = useOfflineActions(kit, inputs);
  const playlists = usePlaylistActions(kit);
  const albumJobs = useAlbumJobs(kit);
  const maintenance = useLibraryMaintenance(kit);
  return { ...trackEdits, ...offline, ...playlists, ...albumJobs, ...maintenance, openLink };
}

export type LibraryActions = ReturnType<typeof useLibraryActions>;
