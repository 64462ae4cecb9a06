// Values derived from the player cells and the track lookup on every change.
import type { AudioDevice, PlaybackSession, RepeatMode, Track } from '../types';
import { DEFAULT_VOLUME, SYSTEM_DEFAULT_DEVICE, clampIndex } from './session';

/** The controller's drawn state. */
export interface PlayerCells {
  queuePaths: string[];
  baseQueuePaths: string[];
  currentIndex: number;
  repeatMode: RepeatMode;
  shuffleEnabled: boolean;
  /** The track path the player is on; null without a source. */
  currentPath: string | null;
  isPlaying: boolean;
  positionSeconds: number;
  durationSeconds: number;
  volume: number;
  muted: boolean;
  audioDevices: AudioDevice[];
  audioDeviceName: string;
  /** The position shown while the progress slider is dragged. */
  scrubPosition: number | null;
  /** The player holds the interface's queue as its playlist. */
  playerLoaded: boolean;
}

export const INITIAL_CELLS: PlayerCells = {
  queuePaths: [],
  baseQueuePaths: [],
  currentIndex: 0,
  repeatMode: 'off',
  shuffleEnabled: false,
  currentPath: null,
  isPlaying: false,
  positionSeconds: 0,
  durationSeconds: 0,
  volume: DEFAULT_VOLUME,
  muted: false,
  audioDevices: [SYSTEM_DEFAULT_DEVICE],
  audioDeviceName: SYSTEM_DEFAULT_DEVICE.name,
  scrubPosition: null,
  playerLoaded: false,
};

export interface DerivedPlayback {
  availableQueue: Track[];
  availableBase: Track[];
  session: PlaybackSession;
  shownTrack: Track | null;
  duration: number;
  elapsed: number;
  remaining: number | null;
  sliderMax: number;
  queuePosition: number;
  /** The queue from the current entry to the end, the current one first. */
  upNext: Track[];
  upNextCount: number;
}

const known = (paths: readonly string[], lookup: ReadonlyMap<string, Track>) => paths.flatMap((path) => lookup.get(path) ?? []);

export function derivePlayback(cells: PlayerCells, lookup: ReadonlyMap<string, Track>): DerivedPlayback {
  const availableQueue = known(cells.queuePaths, lookup);
  const availableBase = known(cells.baseQueuePaths, lookup);
  const queuePaths = availableQueue.map((track) => track.path);
  const { currentPath } = cells;
  const currentAt = currentPath === null ? -1 : queuePaths.indexOf(currentPath);
  const session: PlaybackSession = {
    queue_paths: queuePaths,
    base_queue_paths: availableBase.length ? availableBase.map((track) => track.path) : queuePaths,
    current_index: clampIndex(currentPath !== null ? Math.max(currentAt, 0) : cells.currentIndex, queuePaths.length),
    position_seconds: currentPath !== null || availableQueue[cells.currentIndex] ? cells.positionSeconds : 0,
    paused: !cells.isPlaying,
    repeat_mode: cells.repeatMode,
    shuffle_enabled: cells.shuffleEnabled,
  };
  const shownTrack = currentPath !== null ? (lookup.get(currentPath) ?? null) : (availableQueue[cells.currentIndex] ?? null);
  const storedDuration = shownTrack?.duration_seconds ?? 0;
  const duration = cells.durationSeconds > 0 ? cells.durationSeconds : storedDuration > 0 ? storedDuration : 0;
  const rawElapsed = cells.scrubPosition ?? cells.positionSeconds;
  const elapsed = duration > 0 ? Math.min(rawElapsed, duration) : rawElapsed;
  const queuePosition =
    availableQueue.length === 0 ? 0 : clampIndex(currentAt >= 0 ? currentAt : cells.currentIndex, availableQueue.length);
  const upNext = availableQueue.slice(queuePosition);
  return {
    availableQueue,
    availableBase,
    session,
    shownTrack,
    duration,
    elapsed,
    remaining: duration > 0 ? Math.max(duration - elapsed, 0) : null,
    sliderMax: duration > 0 ? duration : 1,
    queuePosition,
    upNext,
    upNextCount: Math.max(upNext.length - 1, 0),
  };
}
