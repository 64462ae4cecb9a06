import { act } from '@testing-library/react';
import type { FakeBridge } from '../test/fakeBridge';
import type { PlaybackSession } from '../types';
import { flush, mountController, paths, playing, session, tracks, type Harness } from './testHarness';

const REFRESH = 'refresh_backend_playback_session';
type Deferred = ReturnType<FakeBridge['defer']>;
const server = { library_source: 'tessan_backend' as const, tessan_backend_url: 'https://music.example' };

async function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
  await flush();
}
const saves = (h: Harness) => h.fake.callsOf('save_playback_session').map((call) => call.session as PlaybackSession);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
});
afterEach(() => vi.useRealTimers());

describe('saving the session with local folders', () => {
  it('saves once the paused session has stood still for 900 ms', async () => {
    const h = mountController({ persistence: true });
    await flush();
    await playing(h, 1);
    await h.emit('mpv-property', { name: 'time-pos', data: 12 });
    await h.emit('mpv-property', { name: 'pause', data: true });
    await advance(899);
    expect(saves(h)).toEqual([]);
    await advance(1);
    expect(saves(h)).toEqual([expect.objectContaining({ current_index: 1, position_seconds: 12, paused: true })]);
  });

  it('saves a playing queue at least every 10 seconds although its position keeps moving', async () => {
    const h = mountController({ persistence: true });
    await flush();
    await playing(h, 0);
    for (let step = 1; step <= 42; step += 1) {
      await h.emit('mpv-property', { name: 'time-pos', data: step / 2 });
      await advance(500);
    }
    expect(saves(h).length).toBeGreaterThanOrEqual(2);
    expect(saves(h).every((saved) => saved.paused === false)).toBe(true);
  });

  it('saves a new queue soon after it starts playing although its position keeps moving', async () => {
    const h = mountController({ persistence: true });
    await flush();
    await playing(h, 1);
    for (let step = 1; step <= 4; step += 1) {
      await h.emit('mpv-property', { name: 'time-pos', data: step / 4 });
      await advance(250);
    }
    expect(saves(h)).toEqual([expect.objectContaining({ current_index: 1, paused: false })]);
  });

  it('sends a waiting save when the page goes away', async () => {
    const h = mountController({ persistence: true });
    await flush();
    await playing(h, 2);
    act(() => {
      window.dispatchEvent(new Event('pagehide'));
    });
    await flush();
    expect(saves(h)).toEqual([expect.objectContaining({ current_index: 2 })]);
  });

  it('shows a failed save', async () => {
    const h = mountController({ persistence: true });
    h.fake.fail('save_playback_session', 'Unable to open database');
    await flush();
    await playing(h, 0);
    await h.emit('mpv-property', { name: 'pause', data: true });
    await advance(900);
    expect(h.statuses()).toContain('Unable to open database');
  });
});

describe('the server session', () => {
  const snapshot = (queue: string[], updatedAt: string | number, index = 0) => ({
    session: session({ queue_paths: queue, current_index: index, paused: false }),
    updated_at: updatedAt,
  });

  it('saves nothing before the first refresh answer and nothing while playing', async () => {
    let refresh!: Deferred;
    const h = mountController({ persistence: true, settings: server, handlers: (fake) => (refresh = fake.defer(REFRESH)) });
    await flush();
    await playing(h, 0);
    await h.emit('mpv-property', { name: 'pause', data: true });
    await advance(2000);
    // Playback restarted the refresh schedule: the answer of the stopped one is not applied.
    refresh.resolve(null);
    await advance(2000);
    expect(saves(h)).toEqual([]);
    h.fake.answer(REFRESH, null);
    await advance(15000);
    await advance(900);
    expect(saves(h)).toEqual([expect.objectContaining({ paused: true })]);

    await h.emit('mpv-property', { name: 'pause', data: false });
    await advance(5000);
    expect(saves(h)).toHaveLength(1);
    await h.emit('mpv-property', { name: 'time-pos', data: 7 });
    await h.emit('mpv-property', { name: 'pause', data: true });
    await advance(899);
    expect(saves(h)).toHaveLength(1);
    await advance(1);
    expect(saves(h)[1]).toMatchObject({ paused: true, position_seconds: 7 });
  });

  it('takes over a newer server session paused, and ignores echoes and older ones', async () => {
    const h = mountController({
      persistence: true,
      settings: server,
      handlers: (fake) => fake.answer(REFRESH, snapshot(paths.slice(0, 3), '2026-03-01T09:00:10Z', 1)),
    });
    await flush();
    const c = h.current();
    expect([c.queuePaths, c.currentIndex, c.playerLoaded, c.isPlaying]).toEqual([paths.slice(0, 3), 1, false, false]);
    expect(h.hook.result.current.appState!.playback_session.queue_paths).toEqual(paths.slice(0, 3));

    // The same session reported again only advances the remembered time...
    h.fake.answer(REFRESH, snapshot(paths.slice(0, 3), '2026-03-01T09:00:30Z', 1));
    await advance(15000);
    // ...so a different session older than that is not taken over.
    h.fake.answer(REFRESH, snapshot(paths.slice(3), '2026-03-01T09:00:20Z'));
    await advance(15000);
    expect(h.current().queuePaths).toEqual(paths.slice(0, 3));
    // A newer one given in epoch seconds is.
    h.fake.answer(REFRESH, snapshot(paths.slice(3), Date.parse('2026-03-01T09:00:31Z') / 1000));
    await advance(15000);
    expect(h.current().queuePaths).toEqual(paths.slice(3));
    expect(saves(h)).toEqual([]);

    // Pressing play loads the taken-over session.
    await h.run((controller) => controller.togglePlayPause());
    expect(h.fake.callsOf('sync_playback_session').at(-1)!.session).toMatchObject({ queue_paths: paths.slice(3) });
  });

  it('a taken-over session makes the player let go of the paused track, whose reports cannot pull it back', async () => {
    const h = mountController({ persistence: true, settings: server, handlers: (fake) => fake.answer(REFRESH, null) });
    await flush();
    await playing(h, 1);
    await h.emit('mpv-property', { name: 'time-pos', data: 42 });
    await h.emit('mpv-property', { name: 'pause', data: true });
    await advance(900);
    expect(saves(h)).toHaveLength(1);
    const stops = h.fake.callsOf('stop_playback').length;

    const remote = session({ queue_paths: paths.slice(3, 6), current_index: 2, position_seconds: 30 });
    h.fake.answer(REFRESH, { session: remote, updated_at: '2026-03-01T11:00:00Z' });
    await advance(15000);
    // The player reports what it still holds: nothing once stopped (no position either), the old
    // track otherwise.
    const released = h.fake.callsOf('stop_playback').length > stops;
    await h.emit('mpv-property', { name: 'path', data: released ? null : paths[1] });
    await h.emit('mpv-property', { name: 'time-pos', data: released ? null : 42 });
    // A position report of the old track still on its way changes nothing either.
    await h.emit('mpv-property', { name: 'time-pos', data: 43 });
    const c = h.current();
    expect([c.queuePaths, c.currentIndex, c.currentPath, c.playerLoaded, c.positionSeconds]).toEqual([
      paths.slice(3, 6),
      2,
      null,
      false,
      30,
    ]);
    // Nothing of the old queue goes back to the server.
    await advance(900);
    expect(saves(h)).toHaveLength(1);
  });

  it('discards a refresh answer that returns after the user started playback', async () => {
    let refresh!: Deferred;
    const h = mountController({ persistence: true, settings: server, handlers: (fake) => (refresh = fake.defer(REFRESH)) });
    await flush();
    await h.run((c) => c.playTrack(tracks[4]));
    refresh.resolve(snapshot(paths.slice(0, 2), '2026-03-01T11:00:00Z'));
    await flush();
    expect(h.current().queuePaths).toEqual([paths[4]]);
  });

  it('a switch from local folders sends nothing until the server answered for the saved settings, then takes its session over', async () => {
    let generation = 0;
    let settingsSaved: Promise<unknown> = Promise.resolve();
    const h = mountController({
      persistence: true,
      saved: { queue_paths: paths.slice(0, 2), current_index: 1 },
      connection: { settingsSaved: () => settingsSaved, settingsGeneration: () => generation },
      // Until the settings are stored the native side is in local mode and has no server session.
      handlers: (fake) => fake.answer(REFRESH, null),
    });
    await flush();
    let stored!: () => void;
    settingsSaved = new Promise((resolve) => (stored = () => resolve(undefined)));
    generation += 1;
    act(() => h.hook.result.current.setAppState((state) => state && { ...state, settings: { ...state.settings, ...server } }));
    await advance(20000);
    expect(saves(h)).toEqual([]);

    h.fake.answer(REFRESH, snapshot(paths.slice(3, 6), '2026-03-01T09:00:10Z', 2));
    stored();
    await flush();
    await advance(20000);
    expect([h.current().queuePaths, h.current().currentIndex]).toEqual([paths.slice(3, 6), 2]);
    expect(saves(h)).toEqual([]);
  });

  it('a server session the library only partly knows (its load failed) is taken over without being sent back', async () => {
    const h = mountController({
      persistence: true,
      settings: server,
      library: tracks.slice(0, 1),
      handlers: (fake) => fake.answer(REFRESH, snapshot(paths.slice(0, 3), '2026-03-01T09:00:10Z', 2)),
    });
    await flush();
    await advance(20000);
    expect(h.current().queuePaths).toEqual(paths.slice(0, 1));
    expect(saves(h)).toEqual([]);
  });

  it('after a change of server address the next save waits for that server', async () => {
    const h = mountController({ persistence: true, settings: server, handlers: (fake) => fake.answer(REFRESH, null) });
    await flush();
    await playing(h, 0);
    await h.emit('mpv-property', { name: 'pause', data: true });
    await advance(900);
    expect(saves(h)).toHaveLength(1);

    const refresh = h.fake.defer(REFRESH);
    act(() =>
      h.hook.result.current.setAppState(
        (state) => state && { ...state, settings: { ...state.settings, tessan_backend_url: 'https://new.example' } },
      ),
    );
    await h.emit('mpv-property', { name: 'time-pos', data: 30 });
    await advance(14000);
    expect(saves(h)).toHaveLength(1);
    await advance(1000);
    refresh.resolve(null);
    await flush();
    await advance(900);
    expect(saves(h)).toHaveLength(2);
  });
});
