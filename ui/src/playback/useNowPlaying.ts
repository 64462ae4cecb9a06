// Tells the desktop's now-playing integration what plays: the track's details whenever they change,
// and its progress at most about once a second, one call in flight, newest value wins.
import { useEffect, useRef } from 'react';
import { NativeBridge } from '../bridge/nativeBridge';
import type { NowPlayingPlayback, Track } from '../types';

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

  useEffect(() => {
    if (!shownTrack) {
      NativeBridge.clearNowPlayingMetadata().catch(() => undefined);
      return;
    }
    NativeBridge.updateNowPlayingMetadata({
      title: shownTrack.title,
      artist: shownTrack.artist,
      album: shownTrack.album,
      durationSeconds: durationOrNull,
      elapsedSeconds: null,
      playing: isPlaying,
      artworkDataUrl,
      preserveArtwork: artworkDataUrl === null,
    }).catch(() => undefined);
  }, [path, shownTrack?.title, shownTrack?.artist, shownTrack?.album, artworkDataUrl, durationOrNull, isPlaying]); // eslint-disable-line react-hooks/exhaustive-deps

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

  const wholeSeconds = Math.floor(elapsed);
  useEffect(() => {
    if (!shownTrack) {
      pending.current = null;
      lastSentKey.current = null;
      return;
    }
    pending.current = { durationSeconds: durationOrNull, elapsedSeconds: elapsed, playing: isPlaying };
    pump.current();
  }, [path, durationOrNull, isPlaying, wholeSeconds]); // eslint-disable-line react-hooks/exhaustive-deps
}
