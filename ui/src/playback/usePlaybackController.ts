// React wiring of the playback controller: its drawn state, the player's events, polling, the
// start-up restore, library changes and volume levelling.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { NativeBridge, subscribeNativeEvent } from '../bridge/nativeBridge';
import { errorMessage } from '../bridge/errors';
import type { ConnectionLink, PlayerLink } from '../connection/links';
import { playerSource, type PlayerSource } from '../connection/playerSource';
import type { Notifications } from '../services/useNotifications';
import { keptPathIndex } from '../library/libraryIndex';
import { SeenTracks } from '../library/pathIndex';
import { notePatched } from '../library/trackLists';
import { filterInSeason } from '../playlists/smartPlaylists';
import type { BootstrapPayload, PlaybackSession, Track } from '../types';
import { INITIAL_CELLS, type PlayerCells } from './derive';
import { PlaybackEngine } from './engine';
import type { EngineContext } from './engineContext';
import { createPlayActions } from './playActions';

export const POLL_ACTIVE_MS = 5000;
export const POLL_IDLE_MS = 15000;

const NO_TRACKS: Track[] = [];

const idleContext: EngineContext = {
  lookup: new Map(),
  libraryTracks: NO_TRACKS,
  filteredTracks: NO_TRACKS,
  source: playerSource(null, { offlineMode: false, offlineTrackByLocalPath: new Map() }),
  settingsSaveChain: () => Promise.resolve(),
  backendSettingsGeneration: () => 0,
  inSeason: (tracks) => filterInSeason(tracks),
  random: Math.random,
  setStatus: () => undefined,
  showToast: () => 0,
  replaceToastMessage: () => undefined,
  onLoadSucceeded: () => undefined,
  countPlay: () => undefined,
};

/**
 * Creates the controller before the server connection logic, which needs its player link; the
 * controller's inputs arrive with `usePlaybackController` in the same drawing.
 */
export function usePlaybackEngine() {
  const [cells, setCells] = useState<PlayerCells>(INITIAL_CELLS);
  const contextRef = useRef<EngineContext>(idleContext);
  const [engine] = useState(() => new PlaybackEngine(() => contextRef.current, setCells));
  const playerLink = useMemo<PlayerLink>(
    () => ({
      isLoaded: () => engine.cells.playerLoaded,
      unload: () => engine.unloadSoon(),
      waitForIdle: () => engine.chain.idle(),
      reloadQueue: (label) => engine.reloadQueue(label),
    }),
    [engine],
  );
  return { engine, cells, contextRef, playerLink };
}

export type PlaybackEngineHandle = ReturnType<typeof usePlaybackEngine>;

/**
 * Puts the saved session back at start-up. The library's screens can be used before this runs;
 * a play action that got in first keeps its queue.
 */
export function restoreAtStartup(engine: PlaybackEngine, saved: Partial<PlaybackSession>) {
  if (engine.requests.latest === 0) engine.restoreSession(saved);
}

/** Tracks by path; those seen before stay known where the source keeps them. */
export function useTrackLookup(tracks: readonly Track[], source: Pick<PlayerSource, 'keepsSeenTracks'>): ReadonlyMap<string, Track> {
  const seen = useRef<SeenTracks | null>(null);
  const keepSeen = source.keepsSeenTracks;
  return useMemo(() => {
    if (!keepSeen) {
      seen.current = null;
      return keptPathIndex(tracks);
    }
    return (seen.current ??= new SeenTracks()).take(tracks);
  }, [tracks, keepSeen]);
}

/** The server connection values the controller reads. */
export interface PlaybackBackendLink {
  connection: Pick<ConnectionLink, 'settingsSaved' | 'settingsGeneration' | 'loadSucceeded'>;
  source: PlayerSource;
}

export interface PlaybackControllerInputs {
  appState: BootstrapPayload | null;
  setAppState(update: (current: BootstrapPayload | null) => BootstrapPayload | null): void;
  notifications: Pick<Notifications, 'setStatus' | 'showToast' | 'replaceToastMessage'>;
  backend: PlaybackBackendLink;
  /** The tracks screen's filtered list: what play starts from when nothing is queued. */
  filteredTracks: readonly Track[];
  random?: () => number;
}

function withPlayCounted(state: BootstrapPayload | null, path: string, playedAt: string): BootstrapPayload | null {
  if (!state || !state.library.tracks.some((track) => track.path === path)) return state;
  const tracks = state.library.tracks.map((track) =>
    track.path === path ? { ...track, play_count: track.play_count + 1, last_played_at: playedAt } : track,
  );
  notePatched(tracks, state.library.tracks, ['play_count', 'last_played_at']);
  return { ...state, library: { ...state.library, tracks } };
}

export function usePlaybackController(handle: PlaybackEngineHandle, inputs: PlaybackControllerInputs) {
  const { engine, cells, contextRef } = handle;
  const playActions = useMemo(() => createPlayActions(engine), [engine]);
  const { appState, setAppState, notifications, backend } = inputs;
  const settings = appState?.settings ?? null;
  const { source } = backend;
  const lookup = useTrackLookup(appState?.library.tracks ?? NO_TRACKS, source);
  const { setStatus } = notifications;

  contextRef.current = {
    lookup,
    libraryTracks: appState?.library.tracks ?? NO_TRACKS,
    filteredTracks: inputs.filteredTracks,
    source,
    settingsSaveChain: backend.connection.settingsSaved,
    backendSettingsGeneration: backend.connection.settingsGeneration,
    inSeason: idleContext.inSeason,
    random: inputs.random ?? Math.random,
    setStatus,
    showToast: notifications.showToast,
    replaceToastMessage: notifications.replaceToastMessage,
    onLoadSucceeded: backend.connection.loadSucceeded,
    countPlay: (path, playedAt) => setAppState((current) => withPlayCounted(current, path, playedAt)),
  };

  // Worked out once per cells and lookup by the engine itself.
  const derived = engine.derived();

  // Player events, subscribed once.
  useEffect(() => {
    const stopProperty = subscribeNativeEvent('mpv-property', (payload) => engine.reports.handleProperty(payload));
    const stopEvent = subscribeNativeEvent('mpv-playback-event', (payload) => engine.reports.handlePlaybackEvent(payload));
    return () => {
      stopProperty();
      stopEvent();
    };
  }, [engine]);

  // Volume, mute and devices as the player has them when the interface starts.
  useEffect(() => {
    let cancelled = false;
    NativeBridge.getPlaybackState().then(
      (state) => !cancelled && engine.mixer.applyState(state),
      (reason) => !cancelled && setStatus(errorMessage(reason)),
    );
    return () => {
      cancelled = true;
    };
  }, [engine, setStatus]);

  // The saved session is put back, paused and without loading the player, once the library is known:
  // before that library is first painted, so the player bar never shows "Nothing playing" first.
  const [sessionRestored, setSessionRestored] = useState(false);
  const hasAppState = appState !== null;
  useLayoutEffect(() => {
    if (!appState || sessionRestored) return;
    try {
      restoreAtStartup(engine, appState.playback_session);
    } catch (reason) {
      setStatus(errorMessage(reason));
    }
    setSessionRestored(true);
  }, [appState, engine, sessionRestored, setStatus]);

  // Offline, only downloaded tracks play. The lookup still knows the rest, so a queue as the start put
  // it back (from the cached library, before the server was found gone) is replaced by the offline
  // library's session, which keeps only downloaded entries.
  const offlineSession = source.offline ? appState?.playback_session : undefined;
  useEffect(() => {
    if (!sessionRestored || !offlineSession || engine.cells.playerLoaded) return;
    restoreAtStartup(engine, offlineSession);
  }, [engine, sessionRestored, offlineSession]);

  // Entries the library no longer knows leave the queue.
  useEffect(() => {
    if (sessionRestored) engine.pruneUnknownEntries();
  }, [engine, lookup, sessionRestored]);

  // Polling the player's state: often while something plays or is current, rarely otherwise.
  const pollActive = cells.currentPath !== null || cells.isPlaying;
  useEffect(() => {
    if (!hasAppState) return;
    let stopped = false;
    let inFlight = false;
    const poll = () => {
      if (stopped || inFlight) return;
      inFlight = true;
      NativeBridge.getPlaybackState()
        .then(
          (state) => !stopped && engine.reports.applyPlaybackState(state),
          () => undefined,
        )
        .finally(() => {
          inFlight = false;
        });
    };
    const pollWhenShown = () => !document.hidden && poll();
    poll();
    const timer = setInterval(poll, pollActive ? POLL_ACTIVE_MS : POLL_IDLE_MS);
    window.addEventListener('focus', pollWhenShown);
    window.addEventListener('pageshow', pollWhenShown);
    document.addEventListener('visibilitychange', pollWhenShown);
    return () => {
      stopped = true;
      clearInterval(timer);
      window.removeEventListener('focus', pollWhenShown);
      window.removeEventListener('pageshow', pollWhenShown);
      document.removeEventListener('visibilitychange', pollWhenShown);
    };
  }, [engine, hasAppState, source, cells.queuePaths, cells.currentPath, cells.isPlaying, pollActive]);

  // Volume levelling follows the current track, the setting and each new loudness run.
  const leveling = settings?.volume_leveling_enabled ?? false;
  const lastLoudnessRun = settings?.last_loudness_analysis_at ?? null;
  useEffect(() => {
    if (!leveling || cells.currentPath === null) return;
    NativeBridge.applyVolumeLevelingForTrack(cells.currentPath).catch((reason) => setStatus(errorMessage(reason)));
  }, [cells.currentPath, leveling, lastLoudnessRun, setStatus]);

  return {
    ...cells,
    ...derived,
    lookup,
    sessionRestored,
    engine,
    ...playActions,
    playTracks: engine.playTracks.bind(engine),
    jumpToQueueIndex: engine.jumpToQueueIndex,
    playQueuedTrack: engine.playQueuedTrack,
    moveQueueItem: engine.moveQueueItem,
    removeQueueItem: engine.removeQueueItem,
    clearUpNext: engine.clearUpNext,
    togglePlayPause: engine.togglePlayPause,
    stopPlayback: engine.stopPlayback,
    stepTrack: engine.stepTrack,
    seekTo: engine.seekTo,
    setScrubPosition: engine.setScrubPosition,
    cycleRepeat: engine.cycleRepeat,
    toggleShuffle: engine.toggleShuffle,
    toggleMute: engine.mixer.toggleMute,
    setVolume: engine.mixer.setVolume,
    selectAudioDevice: engine.mixer.selectAudioDevice,
  };
}

export type PlaybackController = ReturnType<typeof usePlaybackController>;
