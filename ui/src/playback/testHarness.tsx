// Test harness: the controller mounted against the fake bridge, with a fake player that applies
// the playlist commands it receives so tests can compare its playlist with the interface's queue.
import { useState } from 'react';
import { act, renderHook } from '@testing-library/react';
import type { OfflineState } from '../connection/playerSource';
import { usePlayerSource } from '../connection/useBackendConnection';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { makeBootstrap, makeTrack } from '../test/fixtures';
import type { AppSettings, BootstrapPayload, PlaybackSession, Track } from '../types';
import { usePlaybackController, usePlaybackEngine } from './usePlaybackController';
import { useSessionPersistence, type SessionPersistenceInputs } from './useSessionPersistence';

export const tracks: Track[] = ['a', 'b', 'c', 'd', 'e', 'f'].map((name, i) =>
  makeTrack({ path: `/music/${name}.flac`, title: name.toUpperCase(), duration_seconds: 200 + i, album: 'Album', track_number: i + 1 }),
);
export const paths = tracks.map((track) => track.path);

export const session = (overrides: Partial<PlaybackSession> = {}): PlaybackSession => ({
  ...makeBootstrap().playback_session,
  ...overrides,
});

/** Lets every pending promise and the effects they trigger run. */
export async function flush() {
  await act(async () => {
    for (let i = 0; i < 20; i += 1) await Promise.resolve();
  });
}

export interface FakePlayer {
  list: string[];
}

export function installFakePlayer(fake: FakeBridge): FakePlayer {
  const player: FakePlayer = { list: [] };
  const ok = (apply: (args: Record<string, unknown>) => void) => (args: Record<string, unknown>) => {
    apply(args);
    return null;
  };
  fake.handle(
    'sync_playback_session',
    ok(({ session }) => (player.list = [...(session as PlaybackSession).queue_paths])),
  );
  fake.handle(
    'play_queue_index',
    ok(() => undefined),
  );
  fake.handle(
    'append_queue',
    ok(({ paths }) => player.list.push(...(paths as string[]))),
  );
  fake.handle(
    'insert_queue_at',
    ok(({ paths, index }) => player.list.splice(index as number, 0, ...(paths as string[]))),
  );
  fake.handle(
    'remove_queue_index',
    ok(({ index }) => player.list.splice(index as number, 1)),
  );
  fake.handle(
    'move_queue_index',
    ok(({ fromIndex, toIndex }) => {
      const [moved] = player.list.splice(fromIndex as number, 1);
      player.list.splice(toIndex as number, 0, moved);
    }),
  );
  for (const command of [
    'stop_playback',
    'pause_playback',
    'resume_playback',
    'seek_playback',
    'set_repeat_mode',
    'set_playback_volume',
    'set_playback_muted',
    'set_audio_device',
    'record_play',
    'apply_volume_leveling_for_track',
    'update_now_playing_metadata',
    'update_now_playing_playback',
    'clear_now_playing_metadata',
    'save_playback_session',
  ]) {
    fake.answer(command, null);
  }
  // State reads stay unanswered unless a test answers them.
  fake.handle('get_playback_state', () => new Promise(() => undefined));
  return player;
}

export interface HarnessOptions {
  library?: Track[];
  settings?: Partial<AppSettings>;
  saved?: Partial<PlaybackSession>;
  random?: () => number;
  /** Also mounts the session persistence. */
  persistence?: boolean;
  /** Answers installed before the controller mounts (it calls some commands at once). */
  handlers?: (fake: FakeBridge) => void;
  /** The server connection's settings saves, their generation and library replacement. */
  connection?: Partial<SessionPersistenceInputs['connection']>;
}

export function mountController(options: HarnessOptions = {}) {
  const fake = installFakeBridge();
  const player = installFakePlayer(fake);
  options.handlers?.(fake);
  const library = options.library ?? tracks;
  const bootstrap: BootstrapPayload = makeBootstrap(library, {
    playback_session: session(options.saved),
  });
  bootstrap.settings = { ...bootstrap.settings, ...options.settings };
  let toastId = 0;
  const notifications = {
    setStatus: vi.fn(),
    showToast: vi.fn(() => ++toastId),
    replaceToastMessage: vi.fn(),
  };
  const connection = {
    settingsSaved: () => Promise.resolve(),
    settingsGeneration: () => 0,
    loadSucceeded: () => undefined,
    libraryBeingReplaced: () => false,
    ...options.connection,
  };
  // The offline state a test changes before the next drawing.
  const backend: OfflineState = { offlineTrackByLocalPath: new Map(), offlineMode: false };
  const hook = renderHook(() => {
    const [appState, setAppState] = useState<BootstrapPayload | null>(bootstrap);
    const handle = usePlaybackEngine();
    const source = usePlayerSource(appState?.settings, backend);
    const controller = usePlaybackController(handle, {
      appState,
      setAppState,
      notifications,
      backend: { connection, source },
      filteredTracks: library,
      random: options.random ?? (() => 0),
    });
    const persistence = options.persistence
      ? useSessionPersistence({
          playback: controller,
          source,
          connection,
          setAppState,
          setStatus: notifications.setStatus,
        })
      : null;
    return { controller, appState, setAppState, persistence };
  });
  const current = () => hook.result.current.controller;
  /** Runs a controller operation and lets everything it started settle. */
  const run = async (operation: (controller: ReturnType<typeof current>) => unknown) => {
    await act(async () => {
      await operation(current());
    });
    await flush();
  };
  const emit = async (event: string, payload: unknown) => {
    act(() => fake.emit(event, payload));
    await flush();
  };
  const statuses = () => notifications.setStatus.mock.calls.map(([text]) => text);
  return { fake, player, hook, current, run, emit, notifications, backend, statuses };
}

export type Harness = ReturnType<typeof mountController>;

/** Starts the whole library playing from the given index. */
export async function playing(harness: Harness, index = 0) {
  await harness.run((c) => c.playTracks(tracks, undefined, { currentPath: paths[index] }));
}
