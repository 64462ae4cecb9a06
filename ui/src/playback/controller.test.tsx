import { act } from '@testing-library/react';
import type { PlaybackSession } from '../types';
import { flush, mountController, paths, playing, session, tracks, type Harness } from './testHarness';
import { restoreAtStartup } from './usePlaybackController';

type Controller = ReturnType<Harness['current']>;

const failure = (data: Record<string, unknown>, extra: Record<string, unknown> = {}) => ({
  name: 'end-file',
  data: { reason: 'error', ...data },
  containment_confirmed: true,
  ...extra,
});

describe('request generations', () => {
  it('a superseded jump neither adopts its session nor reports its failure', async () => {
    const h = mountController();
    await flush();
    await playing(h, 0);
    const first = h.fake.defer('play_queue_index');
    void h.current().jumpToQueueIndex(2, 'Playing C');
    await flush();
    h.fake.answer('play_queue_index', null);
    void h.current().jumpToQueueIndex(4, 'Playing E');
    first.resolve(null);
    await flush();
    expect(h.fake.callsOf('play_queue_index')).toEqual([
      { index: 2, playbackRequestId: 2 },
      { index: 4, playbackRequestId: 3 },
    ]);
    expect(h.current().currentPath).toBe(paths[4]);
    expect(h.statuses()).not.toContain('Playing C');

    // A stale failure of the superseded request leaves no trace either.
    const failing = h.fake.defer('play_queue_index');
    void h.current().jumpToQueueIndex(1, 'Playing B');
    await flush();
    h.fake.answer('play_queue_index', null);
    void h.current().jumpToQueueIndex(3, 'Playing D');
    failing.reject('Unable to acquire player state');
    await flush();
    expect(h.current().currentPath).toBe(paths[3]);
    expect(h.statuses()).not.toContain('Unable to acquire player state');
  });

  it('a failed load stops the player, keeps the queue parked and shows the error', async () => {
    const h = mountController();
    await flush();
    h.fake.fail('sync_playback_session', 'Unable to acquire player state');
    await h.run((c) => c.playTracks(tracks, undefined, { currentPath: paths[2] }));
    const c = h.current();
    expect(h.fake.callsOf('stop_playback')).toHaveLength(1);
    expect(h.statuses()).toContain('Unable to acquire player state');
    expect(c.queuePaths).toEqual(paths);
    expect(c.currentIndex).toBe(2);
    expect([c.playerLoaded, c.isPlaying, c.currentPath, c.positionSeconds]).toEqual([false, false, null, 0]);
    expect(h.current().engine.requests.haltedAfterFailure).toBe(true);
  });
});

describe('player failure reports', () => {
  // Loaded under request 1; a jump makes request 2 the active one.
  async function activeUnderTwo() {
    const h = mountController();
    await flush();
    await playing(h, 0);
    await h.run((c) => c.jumpToQueueIndex(1, 'Playing B'));
    await h.emit('mpv-playback-event', { name: 'start-file', data: { playlist_entry_id: 11 } });
    return h;
  }
  const stopped = (h: Harness) => h.notifications.showToast.mock.calls.length > 0;

  it.each([
    ['another request id', failure({ playback_request_id: 1 })],
    ['no containment', failure({ playback_request_id: 2 }, { containment_confirmed: undefined })],
    ['an end of file', { ...failure({ playback_request_id: 2 }), data: { reason: 'eof', playback_request_id: 2 } }],
    ['another entry without a request id', failure({ playlist_entry_id: 12 })],
  ])('ignores a failure with %s', async (_, payload) => {
    const h = await activeUnderTwo();
    await h.emit('mpv-playback-event', payload);
    expect(stopped(h)).toBe(false);
    expect(h.current().currentPath).toBe(paths[1]);
  });

  it('ignores a failure while a newer request has not started yet', async () => {
    const h = await activeUnderTwo();
    // A queue edit still on its way holds the jump back in the chain.
    h.fake.defer('append_queue');
    void h.current().addTrackToQueue(tracks[0]);
    void h.current().jumpToQueueIndex(3, 'Playing D');
    await flush();
    await h.emit('mpv-playback-event', failure({ playback_request_id: 2 }));
    expect(stopped(h)).toBe(false);
  });

  it('stops the queue at the failed entry once, with a persistent explanation', async () => {
    const h = await activeUnderTwo();
    await h.emit('mpv-playback-event', failure({ playback_request_id: 2, error: 'loading_failed' }, { playlist_position: 1 }));
    const c = h.current();
    expect(h.notifications.showToast).toHaveBeenCalledWith(
      'Playback failed · B · loading failed. Queue stopped to prevent the rest of the album from being skipped.',
      'error',
      true,
      'playback',
    );
    expect([c.currentIndex, c.currentPath, c.isPlaying, c.queuePaths]).toEqual([1, null, false, paths]);
    expect(h.fake.callsOf('play_queue_index')).toHaveLength(1);
    // The same failure reported again belongs to a request that is over now.
    await h.emit('mpv-playback-event', failure({ playback_request_id: 2 }));
    expect(h.notifications.showToast).toHaveBeenCalledTimes(1);
  });

  it('puts the server diagnosis of a failed server track into the toast', async () => {
    const track = { ...tracks[0], path: 'tessan-track:t1', title: 'Remote' };
    const h = mountController({
      library: [track],
      settings: { library_source: 'tessan_backend', tessan_backend_url: 'https://music.example' },
    });
    h.fake.answer('diagnose_backend_playback_failure', 'The Tessan backend refused the stream...');
    await flush();
    await h.run((c) => c.playTrack(track));
    await h.emit('mpv-playback-event', failure({ playback_request_id: 1 }, { path: 'https://music.example/api/stream/t1?q=1' }));
    expect(h.fake.callsOf('diagnose_backend_playback_failure')).toEqual([{ trackPath: 'tessan-track:t1' }]);
    expect(h.notifications.replaceToastMessage).toHaveBeenCalledWith(
      1,
      'Playback failed · Remote · The Dusklane Audio Library backend refused the stream.',
    );
  });
});

describe('queue edits', () => {
  async function editing() {
    const h = mountController();
    await flush();
    await playing(h, 1);
    return h;
  }
  const inStep = (h: Harness) => expect(h.player.list).toEqual(h.current().queuePaths);

  it('keeps the player playlist equal to the queue through a run of edits', async () => {
    const h = await editing();
    await h.run((c) => c.playTrackNext(tracks[4]));
    expect(h.current().queuePaths).toEqual([paths[0], paths[1], paths[4], paths[2], paths[3], paths[5]]);
    await h.run((c) => c.addTrackToQueue(tracks[0]));
    await h.run((c) => c.moveQueueItem(1, 1));
    await h.run((c) => c.removeQueueItem(3));
    await h.run((c) => c.enqueueTracks([tracks[2], tracks[3], tracks[2]], 'Mix', 'next'));
    inStep(h);
    expect(h.current().currentPath).toBe(paths[1]);
    await h.run((c) => c.clearUpNext());
    expect(h.current().queuePaths).toEqual([paths[1]]);
    inStep(h);
    expect(h.statuses()).toEqual(
      expect.arrayContaining([
        'Plays next · E',
        'Added to queue · A',
        'Queue reordered',
        'Removed from queue',
        'Playlist plays next · Mix',
        'Cleared Up Next',
      ]),
    );
  });

  it('removes every copy of a track that stands in the queue more than once', async () => {
    const h = mountController();
    await flush();
    await h.run((c) => c.playTracks([tracks[0], tracks[1], tracks[2], tracks[1]]));
    await h.run((c) => c.removeQueueItem(1));
    expect(h.current().queuePaths).toEqual([paths[0], paths[2]]);
    expect(h.fake.callsOf('remove_queue_index')).toEqual([{ index: 3 }, { index: 1 }]);
    inStep(h);
  });

  it('refuses to queue the playing track and queues another one once', async () => {
    const h = await editing();
    await h.run((c) => c.addTrackToQueue(tracks[1]));
    expect(h.statuses()).toContain('That track is already playing');
    expect(h.current().queuePaths).toEqual(paths);
    await h.run((c) => c.addTrackToQueue(tracks[3]));
    expect(h.current().queuePaths.filter((path) => path === paths[3])).toHaveLength(1);
    expect(h.current().queuePaths.at(-1)).toBe(paths[3]);
    inStep(h);
  });

  it('a manual move becomes the base that turning shuffle off returns to', async () => {
    const h = await editing();
    await h.run((c) => c.toggleShuffle());
    await h.run((c) => c.moveQueueItem(2, -1));
    const moved = h.current().queuePaths;
    expect(h.current().baseQueuePaths).toEqual(moved);
    await h.run((c) => c.toggleShuffle());
    expect(h.current().queuePaths).toEqual(moved);
  });

  it('a failed edit unloads the player and keeps the queue', async () => {
    const h = await editing();
    h.fake.fail('append_queue', 'mpv IPC write failed');
    await h.run((c) => c.addTrackToQueue(tracks[5]));
    expect(h.statuses()).toContain('mpv IPC write failed');
    expect([h.current().playerLoaded, h.current().isPlaying]).toEqual([false, false]);
    expect(h.current().queuePaths).toEqual(paths);
  });

  it('without a queue, edits start playback and clearing loads an empty session', async () => {
    const h = mountController();
    await flush();
    await h.run((c) => c.clearUpNext());
    expect(h.fake.callsOf('sync_playback_session')[0].session).toMatchObject({ queue_paths: [], paused: true });
    expect(h.statuses()).toContain('Queue cleared');
    await h.run((c) => c.addTrackToQueue(tracks[2]));
    expect(h.statuses()).toContain('Queued C');
    expect(h.current().currentPath).toBe(paths[2]);
  });
});

describe('shuffle and repeat', () => {
  it('shuffles only what follows the current track and restores the base order without counting a play', async () => {
    // Reverses whatever it shuffles, so the expected order is known.
    const h = mountController({ random: () => 0, saved: session({ queue_paths: paths, current_index: 2 }) });
    await flush();
    await h.run((c) => c.toggleShuffle());
    await h.emit('mpv-property', { name: 'path', data: paths[2] });
    const shuffledQueue = h.current().queuePaths;
    expect(shuffledQueue.slice(0, 3)).toEqual(paths.slice(0, 3));
    expect([...shuffledQueue.slice(3)].sort()).toEqual(paths.slice(3));
    expect(shuffledQueue.slice(3)).not.toEqual(paths.slice(3));
    expect(h.current().shuffleEnabled).toBe(true);
    await h.run((c) => c.toggleShuffle());
    await h.emit('mpv-property', { name: 'path', data: paths[2] });
    expect(h.current().queuePaths).toEqual(paths);
    expect(h.current().currentPath).toBe(paths[2]);
    expect(h.fake.callsOf('record_play')).toEqual([]);
  });

  it('cycles repeat through the player and rolls back a refused change', async () => {
    const h = mountController();
    await flush();
    await h.run((c) => c.cycleRepeat());
    await h.run((c) => c.cycleRepeat());
    expect(h.fake.callsOf('set_repeat_mode')).toEqual([{ repeatMode: 'all' }, { repeatMode: 'one' }]);
    expect(h.statuses()).toEqual(['Repeat all', 'Repeat one']);
    h.fake.fail('set_repeat_mode', 'mpv is gone');
    await h.run((c) => c.cycleRepeat());
    expect(h.current().repeatMode).toBe('one');
  });

  it.each([
    ['off', null],
    ['all', 0],
    ['one', 5],
  ] as const)('next on the last entry with repeat %s', async (mode, target) => {
    const h = mountController({ saved: session({ repeat_mode: mode }) });
    await flush();
    await playing(h, 5);
    h.fake.calls.length = 0;
    await h.run((c) => c.stepTrack(1));
    const jumps = h.fake.callsOf('play_queue_index');
    expect(jumps.map((call) => call.index)).toEqual(target === null ? [] : [target]);
  });

  it.each([
    [3.5, 'seek', 1],
    [3, 'jump', 0],
  ] as const)('previous after %s seconds', async (elapsed, expected, index) => {
    const h = mountController();
    await flush();
    await playing(h, 1);
    await h.emit('mpv-property', { name: 'time-pos', data: elapsed });
    await h.run((c) => c.stepTrack(-1));
    expect(h.fake.callsOf('seek_playback')).toEqual(expected === 'seek' ? [{ positionSeconds: 0 }] : []);
    expect(h.current().currentIndex).toBe(index);
  });
});

describe('following the player', () => {
  it.each([
    [130, 100],
    [-4, 0],
    [null, 80],
  ])('a volume report of %s shows %s', async (reported, shown) => {
    const h = mountController();
    await h.emit('mpv-property', { name: 'volume', data: reported });
    expect(h.current().volume).toBe(shown);
  });

  /** The player reports a file, then its position as it plays. */
  async function reportPlaying(h: Harness, path: string, positions: number[] = [0, 0.05, 0.3]) {
    await h.emit('mpv-property', { name: 'path', data: path });
    for (const position of positions) await h.emit('mpv-property', { name: 'time-pos', data: position });
  }
  const playCount = (h: Harness, path: string) =>
    h.hook.result.current.appState!.library.tracks.find((track) => track.path === path)!.play_count;

  it('counts a play once per change of track, once the player has started it', async () => {
    const h = mountController();
    await flush();
    await playing(h, 0);
    for (const path of [paths[0], paths[0], paths[1], paths[1]]) await reportPlaying(h, path);
    expect(h.fake.callsOf('record_play')).toEqual([{ path: paths[0] }, { path: paths[1] }]);
    const counted = h.hook.result.current.appState!.library.tracks.find((track) => track.path === paths[1])!;
    expect(counted.play_count).toBe(1);
    expect(counted.last_played_at).not.toBeNull();
  });

  it.each([
    // The player opens the file, reports its start and gives it up ("no audio or video data played").
    ['a file the player gives up at its start', [0], false],
    ['a file that reports no position at all', [], false],
    ['a paused file that is only seeked', [0, 42], true],
  ] as const)('does not count %s', async (_, positions, paused) => {
    const h = mountController();
    await flush();
    await playing(h, 0);
    if (paused) await h.emit('mpv-property', { name: 'pause', data: true });
    await reportPlaying(h, paths[0], [...positions]);
    if (!paused) await h.emit('mpv-property', { name: 'path', data: null });
    expect(h.fake.callsOf('record_play')).toEqual([]);
    expect(playCount(h, paths[0])).toBe(0);
  });

  it('counts a paused file once it plays, and a failed file when a later start of it plays', async () => {
    const h = mountController();
    await flush();
    await playing(h, 0);
    await h.emit('mpv-property', { name: 'pause', data: true });
    await reportPlaying(h, paths[0], [12]);
    await h.emit('mpv-property', { name: 'pause', data: false });
    await h.emit('mpv-property', { name: 'time-pos', data: 12.2 });
    expect(h.fake.callsOf('record_play')).toEqual([{ path: paths[0] }]);

    await reportPlaying(h, paths[1], [0]);
    await h.emit('mpv-property', { name: 'path', data: null });
    await reportPlaying(h, paths[1]);
    expect(h.fake.callsOf('record_play')).toEqual([{ path: paths[0] }, { path: paths[1] }]);
    expect(playCount(h, paths[1])).toBe(1);
  });

  it('maps offline copies and stream addresses back to server tracks', async () => {
    const track = { ...tracks[0], path: 'tessan-track:abc/d' };
    const other = { ...tracks[1], path: 'tessan-track:t2' };
    const h = mountController({
      library: [track, other],
      settings: { library_source: 'tessan_backend', tessan_backend_url: 'https://music.example/base/' },
    });
    h.backend.offlineTrackByLocalPath = new Map([['/offline/t2.flac', other.path]]);
    await flush();
    await h.emit('mpv-property', { name: 'path', data: 'https://music.example/base/api/stream/abc%2Fd?quality=original' });
    expect(h.current().currentPath).toBe(track.path);
  });
});

describe('volume and device', () => {
  it('rolls back a volume, mute or device change the player refuses', async () => {
    const h = mountController();
    await flush();
    await h.run((c) => c.setVolume(55));
    expect(h.fake.callsOf('set_playback_volume')).toEqual([{ volumePercent: 55 }]);
    for (const command of ['set_playback_volume', 'set_playback_muted', 'set_audio_device']) h.fake.fail(command, 'no player');
    await h.run((c) => c.setVolume(Number.NaN));
    await h.run((c) => c.toggleMute());
    await h.run((c) => c.selectAudioDevice('pulse/hdmi'));
    const c = h.current();
    expect([c.volume, c.muted, c.audioDeviceName]).toEqual([55, false, 'auto']);
    expect(h.fake.callsOf('set_playback_volume')[1]).toEqual({ volumePercent: 0 });
  });
});

describe('play actions', () => {
  const loaded = (h: Harness) => h.fake.callsOf('sync_playback_session').at(-1)!.session as PlaybackSession;
  const albumKey = 'Album\0Artist\0folder:music';
  const rotated = [...paths.slice(1), paths[0]];

  it.each([
    ['an album', (c: Controller) => c.playAlbum(albumKey), paths, paths, false, 'Playing album · Album'],
    ['a shuffled album', (c: Controller) => c.shuffleAlbum(albumKey), rotated, paths, true, 'Shuffling · Album'],
    ['an artist mix', (c: Controller) => c.playArtistMix('Artist', 'all'), rotated, paths, true, 'Artist mix · Artist'],
    ['the whole library shuffled', (c: Controller) => c.shufflePlayAll(), rotated, paths, true, 'Shuffle play · B'],
    [
      'a playlist without repeats',
      (c: Controller) => c.playPlaylist({ name: 'Mine' }, [...tracks, tracks[0]]),
      paths,
      paths,
      false,
      'Playing playlist · Mine',
    ],
  ])('%s', async (_, action, queue, base, shuffle, label) => {
    // A random source of 0 turns every shuffled list one place to the left.
    const library = tracks.map((track) => ({ ...track, artist: 'Artist' }));
    const h = mountController({ library, random: () => 0 });
    await flush();
    await h.run(action);
    expect(loaded(h)).toMatchObject({ queue_paths: queue, base_queue_paths: base, shuffle_enabled: shuffle });
    expect(h.statuses()).toContain(label);
  });
});

describe('album and playlist screens', () => {
  it('tell whether their own queue is the one playing', async () => {
    const h = mountController();
    await flush();
    const albumKey = 'Album\0\0folder:music';
    const other = [tracks[1], tracks[0]];
    expect(h.current().isAlbumCurrent(albumKey)).toBe(false);
    await h.run((c) => c.playPlaylist({ name: 'Mine' }, [tracks[0], tracks[1], tracks[0]]));
    const c = h.current();
    expect(c.isAlbumCurrent(albumKey)).toBe(true);
    expect(c.isAlbumCurrent('Other\0\0folder:music')).toBe(false);
    expect(c.isPlaylistCurrent([tracks[0], tracks[1]])).toBe(true);
    expect(c.isPlaylistCurrent(other)).toBe(false);
    expect(c.queuePaths).toEqual([paths[0], paths[1]]);
  });
});

describe('start-up restore', () => {
  const idlePlayer = {
    path: null,
    paused: false,
    idle: true,
    muted: false,
    position_seconds: 0,
    duration_seconds: 0,
    volume: 80,
    playlist_position: null,
    audio_device: 'auto',
    audio_devices: [],
  };

  it('shows the saved queue paused and carries on from the saved position on play', async () => {
    const h = mountController({
      saved: session({ queue_paths: [...paths, '/gone.flac'], current_index: 3, position_seconds: 42, paused: false }),
    });
    await flush();
    const c = h.current();
    expect([c.queuePaths, c.currentIndex, c.playerLoaded, c.isPlaying, c.positionSeconds]).toEqual([paths, 3, false, false, 42]);
    expect(c.shownTrack?.path).toBe(paths[3]);
    expect(h.fake.callsOf('sync_playback_session')).toHaveLength(0);
    // Neither the idle player's state nor the first reports of a player started meanwhile take the
    // restored position away.
    act(() => h.current().engine.reports.applyPlaybackState(idlePlayer));
    for (const name of ['path', 'time-pos', 'duration']) await h.emit('mpv-property', { name, data: null });
    expect([h.current().positionSeconds, h.current().shownTrack?.path]).toEqual([42, paths[3]]);
    await h.run((c2) => c2.togglePlayPause());
    expect(h.fake.callsOf('sync_playback_session')[0].session).toMatchObject({ current_index: 3, position_seconds: 42, paused: false });
    expect(h.current().currentPath).toBe(paths[3]);
  });

  it('a start that finds the server gone keeps only the downloaded entries of the restored queue', async () => {
    const h = mountController({
      settings: { library_source: 'tessan_backend', tessan_backend_url: 'https://m.example' },
      saved: session({ queue_paths: paths.slice(0, 4), current_index: 2, position_seconds: 30 }),
    });
    await flush();
    expect(h.current().shownTrack?.path).toBe(paths[2]);
    // The offline library: two of the four downloaded, its session trimmed to them.
    const downloaded = [tracks[1], tracks[3]];
    const offline = session({ queue_paths: [paths[1], paths[3]], current_index: 1, position_seconds: 0 });
    h.backend.offlineMode = true;
    act(() =>
      h.hook.result.current.setAppState(
        (state) => state && { ...state, library: { ...state.library, tracks: downloaded }, playback_session: offline },
      ),
    );
    await flush();
    const c = h.current();
    expect([c.queuePaths, c.currentIndex, c.shownTrack?.path]).toEqual([[paths[1], paths[3]], 1, paths[3]]);
  });

  it('a play action that got in before the start-up restore keeps its queue', async () => {
    const h = mountController();
    await flush();
    await playing(h, 1);
    act(() => restoreAtStartup(h.current().engine, session({ queue_paths: [paths[4]], current_index: 0, position_seconds: 9 })));
    const c = h.current();
    expect([c.queuePaths, c.currentIndex, c.currentPath]).toEqual([paths, 1, paths[1]]);
  });
});

describe('library changes and polling', () => {
  it('drops entries the local library no longer has, but keeps server entries across a smaller reload', async () => {
    const local = mountController();
    await flush();
    await playing(local, 2);
    act(() =>
      local.hook.result.current.setAppState(
        (state) => state && { ...state, library: { ...state.library, tracks: tracks.filter((t) => t.path !== paths[2]) } },
      ),
    );
    await flush();
    expect(local.current().queuePaths).toEqual(paths.filter((path) => path !== paths[2]));
    expect(local.current().currentPath).toBe(paths[3]);

    const remote = tracks.map((track, i) => ({ ...track, path: `tessan-track:${i}` }));
    const server = mountController({
      library: remote,
      settings: { library_source: 'tessan_backend', tessan_backend_url: 'https://m.example' },
    });
    await flush();
    await server.run((c) => c.playTracks(remote));
    act(() =>
      server.hook.result.current.setAppState((state) => state && { ...state, library: { ...state.library, tracks: remote.slice(0, 1) } }),
    );
    await flush();
    expect(server.current().queuePaths).toHaveLength(remote.length);
  });

  it('takes over what the player reports when polled', async () => {
    const h = mountController({
      handlers: (fake) =>
        fake.answer('get_playback_state', {
          path: paths[1],
          paused: false,
          idle: false,
          muted: true,
          position_seconds: 5,
          duration_seconds: 180,
          volume: 40,
          playlist_position: 1,
          audio_device: '',
          audio_devices: [],
        }),
      saved: session({ queue_paths: paths }),
    });
    await flush();
    const c = h.current();
    expect([c.currentPath, c.currentIndex, c.isPlaying, c.playerLoaded, c.positionSeconds, c.durationSeconds]).toEqual([
      paths[1],
      1,
      true,
      true,
      5,
      180,
    ]);
    expect([c.volume, c.muted, c.audioDeviceName, c.audioDevices]).toEqual([
      40,
      true,
      'auto',
      [{ name: 'auto', description: 'System default' }],
    ]);
    // Counted once the player is seen moving on from where it was found.
    expect(h.fake.callsOf('record_play')).toEqual([]);
    await h.emit('mpv-property', { name: 'time-pos', data: 5.2 });
    expect(h.fake.callsOf('record_play')).toEqual([{ path: paths[1] }]);
  });

  it('applies volume levelling to each new current track when enabled', async () => {
    const h = mountController({ settings: { volume_leveling_enabled: true } });
    await flush();
    await playing(h, 0);
    await h.run((c) => c.jumpToQueueIndex(3, 'Playing D'));
    expect(h.fake.callsOf('apply_volume_leveling_for_track')).toEqual([{ path: paths[0] }, { path: paths[3] }]);
  });
});
