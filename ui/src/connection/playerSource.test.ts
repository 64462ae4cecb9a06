import { renderHook } from '@testing-library/react';
import { makeSettings } from '../test/fixtures';
import { playerSource, type OfflineState } from './playerSource';
import { usePlayerSource } from './useBackendConnection';

const local = makeSettings({ tessan_backend_url: 'https://music.example' });
const server = makeSettings({ library_source: 'tessan_backend', tessan_backend_url: 'https://music.example' });
const copies = new Map([['/offline/t1.flac', 'tessan-track:t1']]);
const online: OfflineState = { offlineMode: false, offlineTrackByLocalPath: copies };
const away: OfflineState = { offlineMode: true, offlineTrackByLocalPath: copies };

describe('player source', () => {
  it.each([
    ['local folders', local, online, { streams: false, backendUrl: null, offline: false, sharesSession: false, keepsSeenTracks: false }],
    ['no settings yet', null, online, { streams: false, backendUrl: null, offline: false, sharesSession: false, keepsSeenTracks: false }],
    [
      'the server',
      server,
      online,
      { streams: true, backendUrl: 'https://music.example', offline: false, sharesSession: true, keepsSeenTracks: true },
    ],
    [
      'the server out of reach',
      server,
      away,
      { streams: true, backendUrl: 'https://music.example', offline: true, sharesSession: true, keepsSeenTracks: true },
    ],
  ])('from %s', (_, settings, offline, expected) => {
    const source = playerSource(settings, offline);
    expect(source).toMatchObject(expected);
    const streams = expected.streams;
    expect(source.trackPathOf('/offline/t1.flac')).toBe(streams ? 'tessan-track:t1' : '/offline/t1.flac');
    expect(source.trackPathOf('https://music.example/api/stream/t2')).toBe(
      streams ? 'tessan-track:t2' : 'https://music.example/api/stream/t2',
    );
    expect(source.trackPathOf('/music/a.flac')).toBe('/music/a.flac');
    expect(source.trackPathOf(null)).toBeNull();
    expect([source.diagnosesFailure('tessan-track:t1'), source.diagnosesFailure('/music/a.flac'), source.diagnosesFailure(null)]).toEqual([
      streams,
      false,
      false,
    ]);
  });

  it('stays the same value until the settings or the offline state change', () => {
    const hook = renderHook(({ settings, offline }) => usePlayerSource(settings, offline), {
      initialProps: { settings: server, offline: online },
    });
    const first = hook.result.current;
    hook.rerender({ settings: server, offline: { ...online } });
    expect(hook.result.current).toBe(first);
    hook.rerender({ settings: server, offline: away });
    expect(hook.result.current.offline).toBe(true);
    hook.rerender({ settings: local, offline: away });
    expect(hook.result.current.streams).toBe(false);
  });
});
