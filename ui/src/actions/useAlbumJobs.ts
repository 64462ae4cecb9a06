// Work on an album's tracks: the metadata refresh from MusicBrainz and the BPM analysis.
import { useCallback, useState } from 'react';
import { NativeBridge } from '../bridge/nativeBridge';
import { classifyBackendError, type BackendErrorClass } from '../bridge/errors';
import { albumKeyDiscriminator } from '../library/albums';
import { nextFrame } from '../library/edits';
import { sortedDistinctTexts } from '../library/listing';
import type { Track } from '../types';
import type { ActionKit } from './actionKit';

/** Failures of a server-mode BPM run that suspend the server checks. */
const SUSPENDING_FAILURES: ReadonlySet<BackendErrorClass> = new Set(['authentication', 'configuration', 'throttled']);

export function useAlbumJobs({ latest, run, apply }: ActionKit) {
  const [metadataRefreshAlbumKey, setMetadataRefreshAlbumKey] = useState<string | null>(null);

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
          (state) => latest.current.store.setState(state.bootstrap),
          () => undefined,
        );
      }
      setMetadataRefreshAlbumKey(null);
    },
    [latest, run, apply],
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
          const { isServerMode, reportBackendFailure } = latest.current;
          const errorClass = classifyBackendError(message);
          if (isServerMode && SUSPENDING_FAILURES.has(errorClass)) reportBackendFailure?.(errorClass, message);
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
    [latest, run, apply],
  );

  return { metadataRefreshAlbumKey, refreshAlbumMetadata, runBpmAnalysis };
}
