// Everything the root component mounts for playback: the controller, session persistence,
// now-playing publishing, and the values the player bar draws.
import { useMemo } from 'react';
import { useCoverArt } from '../artwork/hooks';
import type { ConnectionLink } from '../connection/links';
import type { PlayerSource } from '../connection/playerSource';
import type { PlayerBarActions, PlayerBarState } from './PlayerBar';
import type { Track } from '../types';
import { deviceMenuEntries } from './session';
import { usePlaybackController, type PlaybackControllerInputs, type PlaybackEngineHandle } from './usePlaybackController';
import { useNowPlaying } from './useNowPlaying';
import { useSessionPersistence } from './useSessionPersistence';

export interface PlaybackInputs extends Omit<PlaybackControllerInputs, 'backend'> {
  backend: {
    connection: ConnectionLink;
    source: PlayerSource;
  };
}

export function usePlayback(handle: PlaybackEngineHandle, inputs: PlaybackInputs) {
  const controller = usePlaybackController(handle, inputs);
  const persistence = useSessionPersistence({
    playback: controller,
    source: inputs.backend.source,
    connection: inputs.backend.connection,
    setAppState: inputs.setAppState,
    setStatus: inputs.notifications.setStatus,
  });
  const artworkDataUrl = useCoverArt(controller.shownTrack?.path ?? null);
  useNowPlaying({
    shownTrack: controller.shownTrack,
    duration: controller.duration,
    elapsed: controller.elapsed,
    isPlaying: controller.isPlaying,
    artworkDataUrl,
  });
  return { ...controller, serverSessionReady: persistence.serverSessionReady, artworkDataUrl };
}

export type Playback = ReturnType<typeof usePlayback>;

/** The operations of other parts that the player bar offers. */
export interface PlayerBarExtras {
  favoritePending(path: string): boolean;
  toggleFavorite(track: Track): void;
  openAlbum(albumKey: string): void;
  openMiniPlayer(): void;
}

/** The player bar's values and actions, drawn from the controller. */
export function usePlayerBarProps(playback: Playback, extras: PlayerBarExtras): { state: PlayerBarState; actions: PlayerBarActions } {
  const track = playback.shownTrack;
  const state: PlayerBarState = {
    track,
    hasCurrentPath: playback.currentPath !== null,
    playing: playback.isPlaying,
    position: playback.positionSeconds,
    duration: playback.duration,
    volume: playback.volume,
    muted: playback.muted,
    devices: deviceMenuEntries(playback.audioDevices, playback.audioDeviceName),
    deviceName: playback.audioDeviceName,
    upcomingCount: playback.upNextCount,
    queueLength: playback.availableQueue.length,
    repeatMode: playback.repeatMode,
    shuffle: playback.shuffleEnabled,
    favoritePending: track ? extras.favoritePending(track.path) : false,
  };
  const { engine } = playback;
  const { toggleFavorite, openAlbum, openMiniPlayer } = extras;
  const actions = useMemo<PlayerBarActions>(
    () => ({
      togglePlay: () => void engine.togglePlayPause(),
      previous: () => void engine.stepTrack(-1),
      next: () => void engine.stepTrack(1),
      stop: () => void engine.stopPlayback(),
      toggleShuffle: () => void engine.toggleShuffle(),
      cycleRepeat: () => void engine.cycleRepeat(),
      seek: (position) => void engine.seekTo(position),
      setVolume: (volume) => void engine.mixer.setVolume(volume),
      toggleMute: () => void engine.mixer.toggleMute(),
      selectDevice: (name) => void engine.mixer.selectAudioDevice(name),
      toggleFavorite,
      openAlbum,
      openMiniPlayer,
    }),
    [engine, toggleFavorite, openAlbum, openMiniPlayer],
  );
  return { state, actions };
}
