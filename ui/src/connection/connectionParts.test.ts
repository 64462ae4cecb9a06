import { makeAppState, makeBootstrap, makeSettings } from '../test/fixtures';
import type { OfflineDownloadProgress } from '../types';
import { CREDENTIAL_GRACE_MS, CheckGate, DEFAULT_THROTTLE_SECONDS, OTHER_FAILURE_BACKOFF_MS } from './checkGate';
import { DrawnLibrary } from './drawnLibrary';
import { idlePlayerLink } from './links';
import { OfflineProgress } from './offlineProgress';
import { QualityReload } from './qualityReload';

const server = (user = 'me', password = 'pw') =>
  makeSettings({
    library_source: 'tessan_backend',
    tessan_backend_url: 'https://music.example',
    tessan_backend_username: user,
    tessan_backend_password: password,
  });

describe('check gate', () => {
  function gateAt() {
    const clock = { now: 1000 };
    return { clock, gate: new CheckGate(() => clock.now) };
  }

  it('opens at once for the credentials seen first, after the grace period for edited ones, never for incomplete ones', () => {
    const { clock, gate } = gateAt();
    gate.followCredentials(server());
    expect(gate.isOpen()).toBe(true);
    gate.followCredentials(server('me', 'new'));
    expect(gate.isOpen()).toBe(false);
    clock.now += CREDENTIAL_GRACE_MS;
    expect(gate.isOpen()).toBe(true);
    gate.followCredentials(server('me:you'));
    expect(gate.credentialsBlocked).toBe(true);
    gate.followCredentials(server('me', ''));
    expect(gate.isOpen()).toBe(false);
  });

  it.each([
    ['authentication', 'rejected', Infinity, 0],
    ['configuration', 'bad address', Infinity, 0],
    ['throttled', 'Too many attempts · retry after 12 seconds', 12_000, 12],
    ['throttled', 'Too many attempts', DEFAULT_THROTTLE_SECONDS * 1000, DEFAULT_THROTTLE_SECONDS],
    ['other', 'server error', OTHER_FAILURE_BACKOFF_MS, 0],
    ['connectivity', 'unreachable', 0, 0],
  ] as const)('backs off after a failure of class %s (%s) until the server answers', (errorClass, message, closedFor, throttle) => {
    const { clock, gate } = gateAt();
    gate.followCredentials(server());
    gate.backOff(errorClass, message);
    expect(Math.max(gate.throttleSeconds(), 0)).toBe(throttle);
    if (closedFor > 0) expect(gate.isOpen()).toBe(false);
    if (Number.isFinite(closedFor)) {
      clock.now += closedFor;
      expect(gate.isOpen()).toBe(true);
    }
    gate.backOff(errorClass, message);
    gate.reachable();
    expect([gate.isOpen(), gate.throttleSeconds() > 0]).toEqual([true, false]);
  });
});

describe('offline progress', () => {
  const report = (patch: Partial<OfflineDownloadProgress>): OfflineDownloadProgress => ({
    operation: 'download',
    status: 'running',
    total_tracks: 3,
    completed_tracks: 0,
    current_track_path: null,
    current_track_downloaded_bytes: null,
    current_track_total_bytes: null,
    error_message: null,
    ...patch,
  });

  it('makes a track available once its file is complete or counted, unless it failed', () => {
    const progress = new OfflineProgress();
    let paths = progress.justDownloaded(
      report({ current_track_path: '/a', current_track_downloaded_bytes: 5, current_track_total_bytes: 10 }),
      [],
    );
    expect(paths).toEqual([]);
    paths = progress.justDownloaded(
      report({ current_track_path: '/a', current_track_downloaded_bytes: 10, current_track_total_bytes: 10 }),
      paths,
    );
    paths = progress.justDownloaded(report({ completed_tracks: 1, current_track_path: '/a' }), paths);
    expect(paths).toEqual(['/a']);
    paths = progress.justDownloaded(report({ completed_tracks: 2, current_track_path: '/b', error_message: 'gone' }), paths);
    paths = progress.justDownloaded(report({ completed_tracks: 2, current_track_path: '/c' }), paths);
    expect(paths).toEqual(['/a']);
    paths = progress.justDownloaded(report({ completed_tracks: 3, current_track_path: '/c' }), paths);
    expect(paths).toEqual(['/a', '/c']);
  });

  it('asks for the downloads list once per finished run, and counts the next run from zero', () => {
    const progress = new OfflineProgress();
    const done = report({ status: 'completed', completed_tracks: 3, current_track_path: '/c' });
    expect(progress.needsListRefresh(report({ completed_tracks: 1 }))).toBe(false);
    expect([progress.needsListRefresh(done), progress.needsListRefresh(done)]).toEqual([true, false]);
    progress.justDownloaded(report({ completed_tracks: 3, current_track_path: '/c' }), []);
    progress.justDownloaded(done, []);
    expect(progress.justDownloaded(report({ completed_tracks: 1, current_track_path: '/x' }), [])).toEqual(['/x']);
    expect(progress.needsListRefresh(report({ status: 'error', completed_tracks: 3, current_track_path: '/c' }))).toBe(true);
  });
});

describe('quality reload', () => {
  it('stays owed until a load in the applied quality succeeds, and is dropped when nothing is loaded', async () => {
    const reload = new QualityReload();
    reload.apply('streaming');
    reload.request('original');
    reload.loadSucceeded();
    expect(reload.owed).toBe('original');
    const labels: string[] = [];
    const failing = { ...idlePlayerLink, isLoaded: () => true, reloadQueue: async (label: string) => (labels.push(label), false) };
    await reload.reload(
      async () => undefined,
      () => failing,
    );
    expect(labels).toEqual(['Playback quality updated · Original quality · current queue reloaded']);
    expect(reload.owed).toBe('original');
    reload.apply('original');
    reload.loadSucceeded();
    expect(reload.owed).toBeNull();
    reload.request('streaming');
    await reload.reload(
      async () => undefined,
      () => idlePlayerLink,
    );
    expect(reload.owed).toBeNull();
  });
});

describe('drawn library', () => {
  const answered = (settings = server(), offline = false, notice: string | null = null, version: number | null = null) =>
    makeAppState(
      makeBootstrap([], { settings, library_change: version === null ? null : { version, changedAt: '2026-01-01T00:00:00Z' } }),
      { offline_mode: offline, startup_notice: notice },
    );

  it('stands in for the server library only when a server start failed outside offline mode', () => {
    const library = new DrawnLibrary();
    library.took(answered(server(), false, 'could not load'));
    expect([library.isStandIn, library.beingReplaced()]).toEqual([true, true]);
    library.took(answered(server(), true, 'offline'));
    expect(library.beingReplaced()).toBe(false);
    library.took(answered(makeSettings(), false, 'notice'));
    expect(library.isStandIn).toBe(false);
  });

  it('keeps the server library version until local folders are drawn', () => {
    const library = new DrawnLibrary();
    library.took(answered(server(), false, null, 4));
    expect([library.isOlderThan(4), library.isOlderThan(5), library.isOlderThan(null)]).toEqual([false, true, false]);
    library.took(answered(server()));
    expect(library.isOlderThan(5)).toBe(true);
    expect(library.isOlderThan(4)).toBe(false);
    library.took(answered(makeSettings()));
    expect(library.isOlderThan(1)).toBe(true);
  });

  it('is being replaced while a replacement runs, whatever its outcome', async () => {
    const library = new DrawnLibrary();
    const seen: boolean[] = [];
    await library.replace('reload', async () => seen.push(library.isReplacing('reload'), library.beingReplaced()));
    await expect(library.replace('source', () => Promise.reject(new Error('no')))).rejects.toThrow('no');
    expect([...seen, library.beingReplaced()]).toEqual([true, true, false]);
  });
});
