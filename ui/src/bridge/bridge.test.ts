import { installFakeBridge } from '../test/fakeBridge';
import { NativeBridge, subscribeNativeEvent } from './nativeBridge';
import {
  CONNECTIVITY_EVENT,
  classifyBackendError,
  ignoringFailure,
  isConnectivityError,
  parseRetryAfterSeconds,
  replaceServerWord,
  whenSettled,
  type ConnectivityEventDetail,
} from './errors';

const UNREACHABLE = 'Unable to reach Tessan backend route /api/tessan/status';
const REWRITTEN = 'Unable to reach Dusklane Audio Library backend route /api/tessan/status';

function captureConnectivityEvents() {
  const events: ConnectivityEventDetail[] = [];
  const listener = (event: Event) => events.push((event as CustomEvent<ConnectivityEventDetail>).detail);
  window.addEventListener(CONNECTIVITY_EVENT, listener);
  return { events, stop: () => window.removeEventListener(CONNECTIVITY_EVENT, listener) };
}

describe('guarded and raw failure paths', () => {
  it.each([
    {
      label: 'guarded command in the connectivity set',
      call: () => NativeBridge.getTessanBackendStatus(),
      command: 'get_tessan_backend_status',
      message: REWRITTEN,
      events: 1,
    },
    {
      label: 'guarded command outside the set',
      call: () => NativeBridge.saveSettings({} as never),
      command: 'save_settings',
      message: REWRITTEN,
      events: 0,
    },
    { label: 'raw command', call: () => NativeBridge.stopPlayback(), command: 'stop_playback', message: UNREACHABLE, events: 0 },
  ])('$label', async ({ call, command, message, events }) => {
    const bridge = installFakeBridge();
    const seen = captureConnectivityEvents();
    bridge.fail(command, UNREACHABLE);
    let caught: unknown;
    await call().catch((reason) => (caught = reason));
    seen.stop();
    expect(caught instanceof Error ? caught.message : caught).toBe(message);
    expect(seen.events).toHaveLength(events);
    if (events) {
      expect(seen.events[0].message).toBe(REWRITTEN);
      expect(seen.events[0].source).toBeUndefined();
      expect(classifyBackendError(seen.events[0].message)).toBe('connectivity');
    }
  });

  it('rethrows the very rejection value when nothing was rewritten', async () => {
    const bridge = installFakeBridge();
    bridge.fail('set_track_rating', 'Unable to acquire player state');
    await expect(NativeBridge.setTrackRating('/a.flac', 3)).rejects.toBe('Unable to acquire player state');
  });

  it('dispatches the connectivity event before the caller sees the failure', async () => {
    const bridge = installFakeBridge();
    bridge.fail('record_play', 'error sending request for url');
    const order: string[] = [];
    const listener = () => order.push('event');
    window.addEventListener(CONNECTIVITY_EVENT, listener);
    await NativeBridge.recordPlay('/a.flac').catch(() => order.push('caller'));
    window.removeEventListener(CONNECTIVITY_EVENT, listener);
    expect(order).toEqual(['event', 'caller']);
  });
});

describe('argument shapes', () => {
  it.each([
    { call: () => NativeBridge.getTessanBackendStatus(), command: 'get_tessan_backend_status', args: { backendUrl: null } },
    {
      call: () => NativeBridge.getTessanCollectionItems({ ownedFormat: 'all', archiveStatus: 'archived' }),
      command: 'get_tessan_collection_items',
      args: { limit: 50, offset: null, barcode: null, ownedFormat: null, archiveStatus: 'archived', releaseStatus: null },
    },
    {
      call: () => NativeBridge.lookupTessanCollectionBarcode('123'),
      command: 'lookup_tessan_collection_barcode',
      args: { barcode: '123', force: false, lookupMode: 'discogs_first' },
    },
    {
      call: () => NativeBridge.createPlaylist('Mix', ['/a']),
      command: 'create_playlist',
      args: { name: 'Mix', trackPaths: ['/a'], rule: null },
    },
    { call: () => NativeBridge.getRuntimeInfo(), command: 'get_runtime_info', args: {} },
    { call: () => NativeBridge.moveQueueIndex(2, 1), command: 'move_queue_index', args: { fromIndex: 2, toIndex: 1 } },
  ])('$command', async ({ call, command, args }) => {
    const bridge = installFakeBridge();
    bridge.answer(command, null);
    await call();
    expect(bridge.callsOf(command)).toEqual([args]);
  });

  it.each([
    { answer: '', expected: null },
    { answer: null, expected: null },
    { answer: 'Tessan could not stream this track', expected: 'Dusklane Audio Library could not stream this track' },
  ])('playback diagnosis $answer', async ({ answer, expected }) => {
    installFakeBridge().answer('diagnose_backend_playback_failure', answer);
    await expect(NativeBridge.diagnoseBackendPlaybackFailure('tessan-track:1')).resolves.toBe(expected);
  });
});

describe('failure texts', () => {
  it.each([
    ['TessanDesktop failed', 'TessanDesktop failed'],
    ['Tessan.', 'Dusklane Audio Library.'],
    ["Tessan's server", "Dusklane Audio Library's server"],
    ['tessan-track:12 at /api/tessan/status', 'tessan-track:12 at /api/tessan/status'],
    ['_Tessan and Tessan1 and Tessan', '_Tessan and Tessan1 and Dusklane Audio Library'],
  ])('replaceServerWord(%j)', (input, output) => {
    expect(replaceServerWord(input)).toBe(output);
  });

  it.each([
    ['status=429 Too Many Requests; Retry-After=120', 'throttled', 120],
    ['authentication_throttled retryAfterSeconds=30', 'throttled', 30],
    ['429 retry after   45 seconds', 'throttled', 45],
    ['status=429; Retry-After=0', 'throttled', null],
    ['error 4290', 'other', null],
    ['HTTP 401', 'authentication', null],
    ['request timed out after 401 ms', 'connectivity', null],
    ["Dusklane Audio Library couldn't reach the configured homeserver", 'connectivity', null],
    ['Unable to reach Dusklane Audio Library backend', 'connectivity', null],
    ["Backend username must not contain ':'", 'authentication', null],
    ['Invalid Dusklane Audio Library backend URL', 'configuration', null],
    ['status 421 misdirected', 'configuration', null],
    ['Album not found', 'other', null],
  ])('%j is %s', (text, errorClass, retry) => {
    expect(classifyBackendError(text)).toBe(errorClass);
    expect(parseRetryAfterSeconds(text)).toBe(retry);
  });

  it('recognises every transport phrase case-insensitively', () => {
    expect(isConnectivityError('DNS ERROR: failed')).toBe(true);
    expect(isConnectivityError('Broken Pipe')).toBe(true);
    expect(isConnectivityError('Selected folder does not exist')).toBe(false);
  });
});

describe('ignored failures', () => {
  it('say what failed and why that is all right, and go on with no value', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    await expect(ignoringFailure(Promise.reject(new Error('no player')), 'it is replaced later')).resolves.toBeUndefined();
    await expect(ignoringFailure(Promise.resolve(3), 'unused')).resolves.toBe(3);
    expect(warn.mock.calls).toEqual([['Ignored (it is replaced later): no player']]);
    warn.mockRestore();
    await expect(whenSettled(Promise.reject(new Error('reported elsewhere')))).resolves.toBeUndefined();
  });
});

describe('event subscription', () => {
  it('delivers payloads and unsubscribes even when cancelled before the subscription arrived', async () => {
    const bridge = installFakeBridge();
    const seen: unknown[] = [];
    const cancelEarly = subscribeNativeEvent('maintenance-log', (payload) => seen.push(payload));
    cancelEarly();
    const cancel = subscribeNativeEvent('maintenance-log', (payload) => seen.push(payload));
    await Promise.resolve();
    await Promise.resolve();
    expect(bridge.listenerCount('maintenance-log')).toBe(1);
    bridge.emit('maintenance-log', 'line');
    cancel();
    bridge.emit('maintenance-log', 'after');
    expect(seen).toEqual(['line']);
    expect(bridge.listenerCount('maintenance-log')).toBe(0);
  });
});
