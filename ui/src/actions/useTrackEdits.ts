// Edits of single tracks from their rows: favourite, rating and BPM corrections, each marked pending
// while its command runs.
import { useCallback, useState } from 'react';
import { NativeBridge } from '../bridge/nativeBridge';
import { errorMessage } from '../bridge/errors';
import { adjustedBpm, patchTracks } from '../library/edits';
import { starLabel } from '../library/format';
import type { BootstrapPayload, Track } from '../types';
import { addPending, dropPending, type ActionKit, type PendingSetter } from './actionKit';

export type BpmAdjustment = 'half' | 'double' | 'reset';

export function useTrackEdits({ latest, run, apply }: ActionKit) {
  const [pendingFavoritePaths, setPendingFavoritePaths] = useState<string[]>([]);
  const [pendingRatingPaths, setPendingRatingPaths] = useState<string[]>([]);
  const [pendingBpmPaths, setPendingBpmPaths] = useState<string[]>([]);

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
      const { store, setStatus } = latest.current;
      const previous = track[field] ?? null;
      addPending(pending, track.path);
      store.setState((state) => state && patchTracks(state, [track.path], { [field]: value }));
      try {
        apply(await call());
        setStatus(success);
      } catch (reason) {
        store.setState((state) => state && patchTracks(state, [track.path], { [field]: previous }));
        setStatus(errorMessage(reason));
      } finally {
        dropPending(pending, track.path);
      }
    },
    [latest, apply],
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
    [latest, run, apply],
  );

  return {
    pendingFavoritePaths,
    pendingRatingPaths,
    pendingBpmPaths,
    setPendingBpmPaths,
    toggleFavorite,
    setTrackRating,
    adjustTrackBpm,
  };
}
