import { playerPathToTrackPath } from '../connection/playerSource';
import { makeSettings } from '../test/fixtures';
import { deviceMenuEntries, isNewerTimestamp, normalizeDevices, normalizeSession, sessionSignature, shuffleAfterCurrent } from './session';

describe('sessions', () => {
  it('normalises a partial or faulty session', () => {
    expect(
      normalizeSession({ queue_paths: ['a', '', 'b'], base_queue_paths: [], current_index: 7, position_seconds: -3 } as never),
    ).toEqual({
      queue_paths: ['a', 'b'],
      base_queue_paths: ['a', 'b'],
      current_index: 1,
      position_seconds: 0,
      paused: true,
      repeat_mode: 'off',
      shuffle_enabled: false,
    });
    expect(normalizeSession({ queue_paths: [], current_index: Number.NaN }).current_index).toBe(0);
  });

  it('signs sessions by content, position included, whatever the key order', () => {
    const one = sessionSignature({ queue_paths: ['a'], position_seconds: 4 });
    expect(sessionSignature({ position_seconds: 4, queue_paths: ['a'], base_queue_paths: ['a'] })).toBe(one);
    expect(sessionSignature({ queue_paths: ['a'], position_seconds: 5 })).not.toBe(one);
  });

  it('shuffles only the entries after the current one', () => {
    const list = [0, 1, 2, 3, 4, 5];
    const result = shuffleAfterCurrent(list, 2, () => 0);
    expect(result.slice(0, 3)).toEqual([0, 1, 2]);
    expect([...result.slice(3)].sort()).toEqual([3, 4, 5]);
    expect(shuffleAfterCurrent([9], 0)).toEqual([9]);
  });

  it.each([
    ['2026-03-01T10:00:01Z', '2026-03-01T10:00:00.000Z', true],
    ['2026-03-01T10:00:00Z', '2026-03-01T10:00:00Z', false],
    ['1772359200', '2026-03-01T09:59:59Z', true],
    [1772359200, '2026-03-01T10:00:00+00:00', false],
    ['2026-03-01T11:00:00+01:00', '2026-03-01T09:59:59Z', true],
    ['not a time', '2026-03-01T10:00:00Z', false],
    ['2026-03-01T10:00:00Z', 'garbage', true],
    ['anything', null, true],
    ['anything', '', true],
  ])('%j is newer than %j: %s', (candidate, reference, newer) => expect(isNewerTimestamp(candidate, reference)).toBe(newer));
});

describe('player paths', () => {
  const server = makeSettings({ library_source: 'tessan_backend', tessan_backend_url: ' https://music.example/base/ ' });
  const offline = new Map([['/offline/x.flac', 'tessan-track:x']]);
  it.each([
    ['https://music.example/base/api/stream/abc%2Fd?quality=original', server, 'tessan-track:abc/d'],
    ['https://other.example/base/api/stream/abc%2Fd', server, 'https://other.example/base/api/stream/abc%2Fd'],
    ['https://music.example/api/stream/abc', server, 'https://music.example/api/stream/abc'],
    ['https://music.example/base/api/stream/', server, 'https://music.example/base/api/stream/'],
    ['https://music.example/base/api/stream/%E0%A4', server, 'https://music.example/base/api/stream/%E0%A4'],
    ['/offline/x.flac', server, 'tessan-track:x'],
    ['tessan-track:y', server, 'tessan-track:y'],
    ['/music/a.flac', makeSettings(), '/music/a.flac'],
    ['', server, null],
  ])('%j maps to %j', (path, settings, expected) => expect(playerPathToTrackPath(path, settings, offline)).toBe(expected));
});

describe('output devices', () => {
  it('keeps named devices, first of each name, with a description', () => {
    expect(
      normalizeDevices([
        { name: 'auto', description: ' ' },
        { name: 'pulse', description: 'Speakers' },
        { name: 'pulse', description: 'Again' },
        { description: 'nameless' },
        { name: 'alsa' },
        'junk',
      ]),
    ).toEqual([
      { name: 'auto', description: 'System default' },
      { name: 'pulse', description: 'Speakers' },
      { name: 'alsa', description: 'alsa' },
    ]);
    expect(normalizeDevices('nope')).toEqual([]);
  });

  it('lists one entry per description, the chosen device standing for its own', () => {
    const devices = [
      { name: 'auto', description: 'System default' },
      { name: 'pulse/a', description: 'Speakers' },
      { name: 'alsa/a', description: ' speakers ' },
    ];
    expect(deviceMenuEntries(devices, 'alsa/a').map((d) => d.name)).toEqual(['auto', 'alsa/a']);
    expect(deviceMenuEntries(devices, 'pulse/a').map((d) => d.name)).toEqual(['auto', 'pulse/a']);
    expect(deviceMenuEntries(devices, 'jack')[0]).toEqual({ name: 'jack', description: 'jack' });
    expect(deviceMenuEntries([], 'auto')).toEqual([{ name: 'auto', description: 'System default' }]);
  });
});
