import { act, renderHook } from '@testing-library/react';
import { useState } from 'react';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { makeAppState, makeBootstrap, makeSettings, makeTrack } from '../test/fixtures';
import { idlePlayerLink, type PlayerLink } from './links';
import { useBackendConnection } from './useBackendConnection';
import type { AppBootstrapState, AppSettings, BootstrapPayload, TessanBackendStatus } from '../types';

const SERVER = makeSettings({
  library_source: 'tessan_backend',
  tessan_backend_url: 'https://music.example',
  tessan_backend_username: 'me',
  tessan_backend_password: 'pw',
  playback_quality: 'streaming',
});

const status = (version: number | null, extra: Partial<TessanBackendStatus> = {}): TessanBackendStatus => ({
  url: 'https://music.example',
  reachable: true,
  enabled: true,
  mode: null,
  scanning: false,
  roots_configured: 1,
  configured_roots: [],
  track_count: 3,
  album_count: null,
  artist_count: null,
  last_scan_status: null,
  library_change: version === null ? null : { version, changedAt: '2026-01-01T00:00:00Z' },
  error: null,
  ...extra,
});

const serverState = (version: number | null, extra: Partial<AppBootstrapState> = {}, settings: AppSettings = SERVER) =>
  makeAppState(
    makeBootstrap([makeTrack({ path: 'tessan-track:1' })], {
      settings,
      library_change: version === null ? null : { version, changedAt: '2026-01-01T00:00:00Z' },
    }),
    extra,
  );

const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

function setup(initial: AppBootstrapState, player: PlayerLink = idlePlayerLink, configure?: (bridge: FakeBridge) => void) {
  const bridge = installFakeBridge();
  bridge.answer('list_offline_downloads', []);
  bridge.handle('save_settings', ({ settings }) => settings);
  configure?.(bridge);
  const setStatus = vi.fn();
  const hook = renderHook(() => {
    const [appState, setAppState] = useState<BootstrapPayload | null>(null);
    const backend = useBackendConnection({
      appState,
      setAppState,
      setStatus,
      setBusyLabel: () => undefined,
      clearStartupError: () => undefined,
      player,
    });
    return { appState, backend };
  });
  act(() => hook.result.current.backend.connection.applyBootstrapPayload(initial));
  const statuses = () => setStatus.mock.calls.map(([text]) => text as string);
  const current = () => {
    const { appState, backend } = hook.result.current;
    return { appState, backend, connection: backend.connection };
  };
  return { bridge, hook, statuses, current };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('heartbeat', () => {
  it('stays blocked while the user name holds ":"', async () => {
    const settings = { ...SERVER, tessan_backend_username: 'me:you' };
    const { bridge } = setup(serverState(1, {}, settings), idlePlayerLink, (b) => b.answer('get_tessan_backend_status', status(1)));
    await advance(20000);
    expect(bridge.callsOf('get_tessan_backend_status')).toHaveLength(0);
  });

  it('reloads once when the library version grows', async () => {
    const { bridge, statuses } = setup(serverState(11), idlePlayerLink, (b) => {
      b.answer('get_tessan_backend_status', status(12));
      b.answer('bootstrap_app_state', serverState(12));
    });
    await advance(10000);
    expect(bridge.callsOf('get_tessan_backend_status').length).toBeGreaterThan(2);
    expect(bridge.callsOf('bootstrap_app_state')).toHaveLength(1);
    expect(statuses()).toEqual(['Dusklane Audio Library refreshed · 1 tracks']);
  });

  it('holds back the server session while a start that failed to load shows an empty stand-in, then loads the library', async () => {
    const failed = serverState(null, { startup_notice: 'Backend connection needs attention. Details: 500' });
    failed.bootstrap.library = { ...failed.bootstrap.library, tracks: [], track_count: 0 };
    const { bridge, current } = setup(failed, idlePlayerLink, (b) => {
      // The server names no library version: only the failed start asks for the library again.
      b.answer('get_tessan_backend_status', status(null));
      b.answer('bootstrap_app_state', serverState(null));
    });
    expect(current().connection.libraryBeingReplaced()).toBe(true);
    await advance(100);
    expect(bridge.callsOf('bootstrap_app_state')).toHaveLength(1);
    expect(current().appState!.library.tracks).toHaveLength(1);
    expect(current().connection.libraryBeingReplaced()).toBe(false);
    await advance(10000);
    expect(bridge.callsOf('bootstrap_app_state')).toHaveLength(1);
  });

  it('switches to offline mode once when the probe cannot reach the server', async () => {
    const { bridge, current } = setup(serverState(1), idlePlayerLink, (b) =>
      b.fail('get_tessan_backend_status', 'Unable to reach Tessan backend route /api/tessan/status'),
    );
    const pending = bridge.defer('bootstrap_app_state');
    await advance(100);
    expect(bridge.callsOf('bootstrap_app_state')).toHaveLength(1);
    pending.resolve(serverState(null, { offline_mode: true, startup_notice: 'Offline with 2 tracks' }));
    await advance(0);
    expect(current().backend.offlineMode).toBe(true);
    expect(current().backend.offlineNotice).toBe('Offline with 2 tracks');
    expect(bridge.callsOf('bootstrap_app_state')).toHaveLength(1);
  });

  it('stays offline without a reconnect notice until the reloaded library is live', async () => {
    const { bridge, current, statuses } = setup(
      serverState(null, { offline_mode: true, startup_notice: 'offline' }),
      idlePlayerLink,
      (b) => {
        b.answer('get_tessan_backend_status', status(5));
        b.answer('bootstrap_app_state', serverState(null, { offline_mode: true, startup_notice: 'offline' }));
      },
    );
    await advance(100);
    expect(bridge.callsOf('bootstrap_app_state')).toHaveLength(1);
    expect(current().backend.offlineMode).toBe(true);
    expect(statuses()).toEqual([]);
    bridge.answer('bootstrap_app_state', serverState(5));
    await advance(3000);
    expect(current().backend.offlineMode).toBe(false);
    expect(statuses()).toEqual(['Dusklane Audio Library backend reconnected · 1 tracks']);
  });

  it('pauses for the retry time after throttling and refuses manual checks meanwhile', async () => {
    const { bridge, current, statuses } = setup(serverState(1), idlePlayerLink, (b) =>
      b.fail('get_tessan_backend_status', 'status=429 Too Many Requests; Retry-After=90'),
    );
    await advance(100);
    expect(bridge.callsOf('get_tessan_backend_status')).toHaveLength(1);
    await advance(40000);
    expect(bridge.callsOf('get_tessan_backend_status')).toHaveLength(1);
    await act(() => current().connection.checkBackend());
    expect(statuses().at(-1)).toBe('Backend authentication is temporarily throttled · try again in 50s');
    await advance(51000);
    expect(bridge.callsOf('get_tessan_backend_status')).toHaveLength(2);
  });

  it.each([
    ['HTTP 401 Unauthorized', Infinity],
    ['unexpected answer', 30000],
  ])('backs off after %j', async (text, pause) => {
    const { bridge } = setup(serverState(1), idlePlayerLink, (b) => b.fail('get_tessan_backend_status', text));
    await advance(100);
    await advance(29000);
    expect(bridge.callsOf('get_tessan_backend_status')).toHaveLength(1);
    await advance(3000);
    expect(bridge.callsOf('get_tessan_backend_status')).toHaveLength(pause === Infinity ? 1 : 2);
  });

  it('does not check while an offline download runs', async () => {
    const { bridge } = setup(serverState(1), idlePlayerLink, (b) => b.answer('get_tessan_backend_status', status(1)));
    await advance(0);
    act(() =>
      bridge.emit('offline-download-progress', {
        operation: 'download',
        status: 'running',
        total_tracks: 3,
        completed_tracks: 0,
        current_track_path: 'tessan-track:1',
        current_track_downloaded_bytes: 0,
        current_track_total_bytes: 10,
        error_message: null,
      }),
    );
    const before = bridge.callsOf('get_tessan_backend_status').length;
    await advance(12000);
    expect(bridge.callsOf('get_tessan_backend_status')).toHaveLength(before);
  });
});

describe('manual check', () => {
  it('refuses while the heartbeat check is in flight', async () => {
    const { bridge, current, statuses } = setup(serverState(1));
    bridge.defer('get_tessan_backend_status');
    await advance(0);
    await act(() => current().connection.checkBackend());
    expect(statuses().at(-1)).toBe('A backend connection check is already in progress');
  });

  it('is superseded by a password change', async () => {
    const { bridge, current, statuses } = setup(serverState(1, {}, { ...SERVER, library_source: 'local_folders' }));
    const probe = bridge.defer('get_tessan_backend_status');
    let check!: Promise<void>;
    act(() => void (check = current().connection.checkBackend()));
    await advance(0);
    await act(() => current().connection.changeSettings({ ...current().appState!.settings, tessan_backend_password: 'new' }));
    probe.resolve(status(1));
    await act(() => check);
    expect(statuses()).toContain('Backend settings changed during the connection check · check again');
    expect(current().backend.backendStatus).toBeNull();
  });

  it('loads the server library when the saved source is the server', async () => {
    const { bridge, current, statuses } = setup(serverState(1), idlePlayerLink, (b) => {
      b.answer('get_tessan_backend_status', status(1, { track_count: 3 }));
      b.answer('bootstrap_app_state', serverState(1));
    });
    await advance(0);
    await act(() => current().connection.checkBackend());
    expect(current().backend.backendFeedback).toEqual({
      tone: 'success',
      message: 'Backend API connected at https://music.example · audio is verified when each track opens',
    });
    expect(statuses().at(-1)).toBe('Loaded Dusklane Audio Library backend library · 3 tracks');
    expect(bridge.callsOf('bootstrap_app_state').length).toBeGreaterThan(0);
  });
});

describe('feedback about the connection', () => {
  it.each([
    ['an unreachable server', 'check', 'error sending request for url (https://music.example/api/tessan/status): connection refused', true],
    ['a refused check', 'check', 'HTTP 500 boom', true],
    ['a failed migration', 'migration', 'Migration refused by the server', false],
  ])('%s: the heartbeat reaching the server clears only a notice about reaching it', async (_label, action, text, cleared) => {
    const { bridge, current } = setup(serverState(1), idlePlayerLink, (b) => b.answer('get_tessan_backend_status', status(1)));
    await advance(100);
    if (action === 'check') {
      bridge.fail('get_tessan_backend_status', text);
      await act(() => current().connection.checkBackend());
    } else {
      bridge.fail('migrate_desktop_state_to_tessan_backend', text);
      await act(() => current().connection.migrateLocalState());
    }
    expect(current().backend.backendFeedback).toEqual({ tone: 'error', message: text });
    bridge.answer('get_tessan_backend_status', status(1));
    await advance(34000);
    expect(current().backend.backendStatus).not.toBeNull();
    expect(current().backend.backendFeedback).toEqual(cleared ? null : { tone: 'error', message: text });
  });
});

describe('settings changes', () => {
  it('asks for an address when switching to the server without one, and loads its library once one is given', async () => {
    const local = makeAppState(makeBootstrap());
    const { bridge, current, statuses } = setup(local, idlePlayerLink, (b) => {
      b.answer('get_tessan_backend_status', status(null));
      b.answer('bootstrap_app_state', serverState(null));
    });
    await act(() =>
      current().connection.changeSettings({
        ...local.bootstrap.settings,
        library_source: 'tessan_backend',
        accent_color: ' #ABCDEF',
        tracks_page_size: 30,
      }),
    );
    expect(statuses()).toEqual(['Dusklane Audio Library backend selected · enter the backend URL to connect this app']);
    expect(bridge.callsOf('bootstrap_app_state')).toHaveLength(0);
    expect(bridge.callsOf('save_settings')[0].settings).toMatchObject({ accent_color: '#abcdef', tracks_page_size: 50 });
    // The local library drawn meanwhile is not the server's: no server session is applied to it.
    expect(current().connection.libraryBeingReplaced()).toBe(true);
    await act(() => current().connection.changeSettings({ ...SERVER }));
    await advance(6000);
    expect(bridge.callsOf('bootstrap_app_state')).toHaveLength(1);
    expect(current().appState!.library.tracks.map((track) => track.path)).toEqual(['tessan-track:1']);
    expect(current().connection.libraryBeingReplaced()).toBe(false);
  });

  it('is replacing the library from the moment the new source is drawn until its load failed or succeeded', async () => {
    const local = makeAppState(makeBootstrap());
    let unloaded = () => undefined as void;
    const player: PlayerLink = { ...idlePlayerLink, isLoaded: () => true, unload: () => new Promise<void>((done) => (unloaded = done)) };
    const { current } = setup(local, player, (b) => {
      b.answer('get_tessan_backend_status', status(null));
      b.fail('bootstrap_app_state', 'Tessan backend returned 500 Internal Server Error');
    });
    let switching!: Promise<void>;
    act(() => void (switching = current().connection.changeSettings({ ...SERVER })));
    // The player is still unloading: the server's settings are drawn over the local library.
    expect(current().appState?.settings.library_source).toBe('tessan_backend');
    expect(current().connection.libraryBeingReplaced()).toBe(true);
    await act(async () => {
      unloaded();
      await switching;
    });
    // The load failed: the local library stands in for the server's.
    expect(current().connection.libraryBeingReplaced()).toBe(true);
  });

  it('puts the old settings back when a switch to local folders fails', async () => {
    const { bridge, current, statuses } = setup(serverState(1), idlePlayerLink, (b) => {
      b.answer('get_tessan_backend_status', status(1));
      b.fail('bootstrap_app_state', 'Unable to initialize SQLite database');
    });
    await act(() => current().connection.changeSettings({ ...SERVER, library_source: 'local_folders' }));
    expect(current().appState?.settings.library_source).toBe('tessan_backend');
    expect(statuses().at(-1)).toBe('Unable to initialize SQLite database');
    expect(bridge.callsOf('save_settings')).toHaveLength(1);
  });

  it.each([
    [true, 1],
    [false, 0],
  ])('reloads the queue after a quality change when the player is loaded (%s)', async (loaded, reloads) => {
    const player: PlayerLink = { ...idlePlayerLink, isLoaded: () => loaded, reloadQueue: vi.fn(async () => true) };
    const { current } = setup(serverState(1), player, (b) => b.answer('get_tessan_backend_status', status(1)));
    await act(() => current().connection.changeSettings({ ...SERVER, playback_quality: 'original' }));
    expect(player.reloadQueue).toHaveBeenCalledTimes(reloads);
    if (reloads) {
      expect(player.reloadQueue).toHaveBeenCalledWith('Playback quality updated · Original quality · current queue reloaded');
    }
    expect(current().connection.pendingQualityReload).toBeNull();
  });
});

describe('offline downloads', () => {
  it('refreshes the list once when a completed run is reported twice', async () => {
    const { bridge, current } = setup(makeAppState(makeBootstrap()));
    const running = {
      operation: 'download',
      status: 'running',
      total_tracks: 1,
      completed_tracks: 0,
      current_track_path: 'tessan-track:1',
      current_track_downloaded_bytes: 10,
      current_track_total_bytes: 10,
      error_message: null,
    };
    await advance(0);
    act(() => bridge.emit('offline-download-progress', running));
    expect(current().backend.offlineAvailablePaths.has('tessan-track:1')).toBe(true);
    const done = { ...running, status: 'completed', completed_tracks: 1 };
    bridge.answer('list_offline_downloads', [
      {
        track_path: 'tessan-track:1',
        local_path: '/cache/1.flac',
        content_type: null,
        quality: 'original',
        file_size: 10,
        downloaded_at: 'now',
      },
    ]);
    act(() => bridge.emit('offline-download-progress', done));
    act(() => bridge.emit('offline-download-progress', { ...done }));
    act(() => bridge.emit('offline-download-progress', 'not an object'));
    await advance(0);
    expect(bridge.callsOf('list_offline_downloads')).toHaveLength(1);
    expect(current().backend.justDownloadedPaths).toEqual([]);
    expect(current().backend.offlineTrackByLocalPath.get('/cache/1.flac')).toBe('tessan-track:1');
  });

  it('counts a track that failed without showing it as available, and goes on with the next', async () => {
    const { bridge, current } = setup(makeAppState(makeBootstrap()));
    await advance(0);
    const event = (completed: number, path: string, error: string | null = null) => ({
      operation: 'download',
      status: 'running',
      total_tracks: 2,
      completed_tracks: completed,
      current_track_path: path,
      current_track_downloaded_bytes: null,
      current_track_total_bytes: null,
      error_message: error,
    });
    act(() => bridge.emit('offline-download-progress', event(0, 'tessan-track:1')));
    act(() => bridge.emit('offline-download-progress', event(1, 'tessan-track:1', 'Tessan backend request failed.')));
    act(() => bridge.emit('offline-download-progress', event(1, 'tessan-track:2')));
    act(() => bridge.emit('offline-download-progress', event(2, 'tessan-track:2')));
    expect(current().backend.justDownloadedPaths).toEqual(['tessan-track:2']);
  });
});
