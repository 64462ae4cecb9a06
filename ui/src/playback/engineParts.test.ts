import { readFailure, diagnosedNotice } from './failure';
import { PlayCounter } from './playCounter';
import { PlaybackRequests } from './requests';
import { SerialChain } from './serialChain';
import { normalizeSession } from './session';

describe('serial chain', () => {
  it('starts each operation after the earlier ones settled, failed ones included, and waits for late appends', async () => {
    const chain = new SerialChain();
    const log: string[] = [];
    const gate = () => {
      let open!: () => void;
      return { opened: new Promise<void>((resolve) => (open = resolve)), open: () => open() };
    };
    const first = gate();
    const late = gate();
    chain.run(() => first.opened.then(() => log.push('first')));
    const failing = chain.run(async () => {
      log.push('second');
      throw new Error('refused');
    });
    const waiting = chain.idle().then(() => log.push('idle'));
    chain.run(() => late.opened.then(() => log.push('late')));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(log).toEqual([]);
    first.open();
    await expect(failing).rejects.toThrow('refused');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(log).toEqual(['first', 'second']);
    late.open();
    await waiting;
    expect(log).toEqual(['first', 'second', 'late', 'idle']);
  });
});

describe('playback requests', () => {
  const session = normalizeSession({ queue_paths: ['/a'] });

  it('keeps a load pending until its own request settles', () => {
    const requests = new PlaybackRequests();
    const first = requests.issue(session);
    const second = requests.issue(session);
    requests.settle(first);
    expect(requests.pending?.generation).toBe(second);
    expect(requests.isLatest(first)).toBe(false);
    requests.settle(second);
    expect(requests.pending).toBeNull();
    requests.issue(session);
    requests.issue();
    expect(requests.pending).toBeNull();
  });

  it.each([
    ['a failure tagged with the active request', { playback_request_id: 2 }, false],
    ['a failure tagged with an older request', { playback_request_id: 1 }, true],
    ['an untagged failure of the entry started last', { playlist_entry_id: 7 }, false],
    ['an untagged failure of another entry', { playlist_entry_id: 8 }, true],
  ])('tells %s', (_, failure, stale) => {
    const requests = new PlaybackRequests();
    requests.issue(session);
    requests.activate(requests.issue(session));
    requests.noteStartFile(7);
    expect(requests.isStale(failure)).toBe(stale);
  });

  it('takes every failure as stale while a newer request has not started, and after the player was unloaded under an older one', () => {
    const requests = new PlaybackRequests();
    requests.activate(requests.issue(session));
    requests.noteStartFile(3);
    requests.issue(session);
    expect(requests.isStale({ playlist_entry_id: 3 })).toBe(true);
    requests.activate(requests.latest);
    requests.noteUnloaded(1);
    expect(requests.isStale({ playlist_entry_id: 3 })).toBe(true);
  });

  it('halts after a failure under a new current request that drops the pending load', () => {
    const requests = new PlaybackRequests();
    requests.issue(session);
    const halted = requests.haltAfterFailure();
    expect([requests.latest, requests.activeId, requests.pending, requests.haltedAfterFailure]).toEqual([halted, halted, null, true]);
    expect(requests.isStale({})).toBe(false);
  });
});

describe('play counting', () => {
  it('counts a new track once the player moves on from its first reported position', () => {
    const counter = new PlayCounter();
    expect(counter.noteTrack('/a', null, false)).toBeNull();
    expect(counter.notePosition('/a', 0, false)).toBeNull();
    expect(counter.notePosition('/a', 0, false)).toBeNull();
    expect(counter.notePosition('/a', 0.5, true)).toBeNull();
    expect(counter.notePosition('/b', 1, false)).toBeNull();
    expect(counter.notePosition('/a', 0.5, false)).toBe('/a');
    expect(counter.notePosition('/a', 2, false)).toBeNull();
  });

  it('never counts a file that stays at its first position, nor a reload of the same or a suppressed track', () => {
    const counter = new PlayCounter();
    counter.noteTrack('/broken', 0, false);
    expect(counter.noteTrack('/next', 0, false)).toBeNull();
    expect(counter.notePosition('/broken', 5, false)).toBeNull();
    expect(counter.notePosition('/next', 1, false)).toBe('/next');
    expect(counter.noteTrack('/next', 0, false)).toBeNull();
    expect(counter.notePosition('/next', 1, false)).toBeNull();
    counter.suppress('/c');
    expect(counter.noteTrack('/c', 0, false)).toBeNull();
    expect(counter.suppressed).toBeNull();
    expect(counter.notePosition('/c', 1, false)).toBeNull();
  });
});

describe('failure reports', () => {
  const queue = ['/a', '/b', '/c'];
  const direct = (path: string | null) => path;

  it.each([
    ['the reported position', { playlist_position: 1, data: { error: 'loading-failed' } }, 1, '/b', 'loading failed'],
    ['the mapped source', { path: '/c', data: { file_error: 'no_such_file' } }, 2, '/c', 'no such file'],
    ['neither', { data: {} }, null, null, 'the audio source could not be opened'],
  ])('finds the entry from %s', (_, payload, failedAt, failedPath, reason) => {
    expect(readFailure(payload, queue, direct)).toEqual({ failedAt, failedPath, reason });
  });

  it('replaces the reason only with a diagnosis that says something', () => {
    expect(diagnosedNotice('Playback failed · A', ' Credentials rejected... ')).toBe('Playback failed · A · Credentials rejected.');
    expect(diagnosedNotice('Playback failed', '  ')).toBeNull();
    expect(diagnosedNotice('Playback failed', null)).toBeNull();
  });
});
