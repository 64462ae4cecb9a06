// Tells the desktop's now-playing integration what plays: the track's details whenever they change,
// and its progress at most about once a second, one call in flight, newest value wins.
import { useEffect, useRef } from 'react';
import { ignoringFailure } from '../bridge/errors';
import { NativeBridge } from '../bridge/nativeBridge';
import type { NowPlayingPlayback, Track } from '../types';

// The desktop's media controls only show what plays: playback never waits for them.
const NOW_PLAYING_IS_A_COURTESY = 'the desktop media controls are told what plays, and playback goes on without them';

export interface NowPlayingInputs {
  shownTrack: Track | null;
  duration: number;
  elapsed: number;
  isPlaying: boolean;
  /** The shown track's cover as a data URL, or null while none is known. */
  artworkDataUrl: string | null;
}

export const progressKey = (progress: NowPlayingPlayback) =>
  [
    progress.durationSeconds === null ? 'null' : Math.round(progress.durationSeconds),
    Number.isFinite(progress.elapsedSeconds) ? Math.floor(progress.elapsedSeconds) : 'null',
    progress.playing ? 'playing' : 'paused',
  ].join(':');

export function useNowPlaying({ shownTrack, duration, elapsed, isPlaying, artworkDataUrl }: NowPlayingInputs) {
  const durationOrNull = duration > 0 ? duration : null;
  const path = shownTrack?.path ?? null;
  const title = shownTrack?.title ?? null;
  const artist = shownTrack?.artist ?? null;
  const album = shownTrack?.album ?? null;

  useEffect(() => {
    if (path === null || title === null) {
      void ignoringFailure(NativeBridge.clearNowPlayingMetadata(), NOW_PLAYING_IS_A_COURTESY);
      return;
    }
    void ignoringFailure(
      NativeBridge.updateNowPlayingMetadata({
        title,
        artist,
        album,
        durationSeconds: durationOrNull,
        elapsedSeconds: null,
        playing: isPlaying,
        artworkDataUrl,
        preserveArtwork: artworkDataUrl === null,
      }),
      NOW_PLAYING_IS_A_COURTESY,
    );
  }, [path, title, artist, album, artworkDataUrl, durationOrNull, isPlaying]);

  const pending = useRef<NowPlayingPlayback | null>(null);
  const inFlight = useRef(false);
  const lastSentKey = useRef<string | null>(null);
  const pump = useRef(() => {});
  pump.current = () => {
    if (inFlight.current || !pending.current) return;
    const progress = pending.current;
    pending.current = null;
    const key = progressKey(progress);
    if (key === lastSentKey.current) return;
    inFlight.current = true;
    NativeBridge.updateNowPlayingPlayback(progress)
      .then(
        () => {
          lastSentKey.current = key;
        },
        () => undefined,
      )
      .finally(() => {
        inFlight.current = false;
        pump.current();
      });
  };

  // The progress is reported once per whole second, with the exact time of the drawing that reached it.
  const wholeSeconds = Math.floor(elapsed);
  const latestElapsed = useRef(elapsed);
  latestElapsed.current = elapsed;
  useEffect(() => {
    if (path === null) {
      pending.current = null;
      lastSentKey.current = null;
      return;
    }
    pending.current = { durationSeconds: durationOrNull, elapsedSeconds: latestElapsed.current, playing: isPlaying };
    pump.current();
  }, [path, durationOrNull, isPlaying, wholeSeconds]);
}
