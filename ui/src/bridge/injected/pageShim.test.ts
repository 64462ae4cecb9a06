import { createPageShim, installPageShim } from './pageShim';
import type { MessageChannel, NativeAnswer, PageMessage } from './protocol';
import { TRACK_KEYS } from './trackRows';

// A stand-in for the shell's end of the channel: answers queued per call, every message kept.
function fakeChannel(...answers: (NativeAnswer | ((message: PageMessage) => NativeAnswer))[]) {
  const messages: PageMessage[] = [];
  const channel: MessageChannel = {
    postMessage: async (message) => {
      messages.push({ ...message });
      const next = answers.shift();
      return typeof next === 'function' ? next(message) : next;
    },
  };
  return { channel, messages };
}

const track = (path: string, rating: number | null = null) => ({ path, rating });
const library = (tracks: unknown[]) => ({ library: { tracks }, playlists: [] });
const full = (value: unknown, list: number): NativeAnswer => ({ ok: true, json: JSON.stringify(value), records: '/library/tracks', list });
// The whole list as the shell sends it: the frame, the records' keys, then lines of records as rows, each
// a mask of the values the row before it on its line has, then the values it has not.
const linesText = (records: Record<string, unknown>[], perLine = 2) => {
  const keys = Object.keys(records[0] ?? {});
  const lines = [JSON.stringify(library([])), JSON.stringify(keys)];
  for (let at = 0; at < records.length; at += perLine) {
    const line = records.slice(at, at + perLine);
    const rows = line.map((record, i) => {
      const before = i === 0 ? null : line[i - 1];
      let mask = 0;
      const values: unknown[] = [];
      keys.forEach((key, k) => {
        if (before && JSON.stringify(before[key]) === JSON.stringify(record[key])) mask |= 1 << k;
        else values.push(record[key]);
      });
      return [mask, ...values];
    });
    lines.push(JSON.stringify(rows));
  }
  return lines.join('\n');
};
const inLines = (tracks: ReturnType<typeof track>[], list: number): NativeAnswer => ({
  ok: true,
  json: linesText(tracks),
  records: '/library/tracks',
  list,
  lines: true,
});
const delta = (changed: [number, unknown][], length: number, base: number, list: number): NativeAnswer => ({
  ok: true,
  json: JSON.stringify({ length, changed, frame: library([]) }),
  records: '/library/tracks',
  list,
  base,
});

describe('invoke', () => {
  it('posts the command with its arguments as JSON and answers the parsed value', async () => {
    const { channel, messages } = fakeChannel({ ok: true, json: '{"a":[1,"é"]}' }, { ok: true });
    const shim = createPageShim(channel);
    expect(await shim.invoke('get_thing', { id: 3 })).toEqual({ a: [1, 'é'] });
    expect(await shim.invoke('no_args')).toBeUndefined();
    expect(messages).toEqual([
      { kind: 'invoke', name: 'get_thing', args: '{"id":3}', held: 0 },
      { kind: 'invoke', name: 'no_args', args: '{}', held: 0 },
    ]);
  });

  it.each([
    { label: 'a failure', answer: { ok: false, error: 'Track not found' }, reason: 'Track not found' },
    { label: 'no answer', answer: undefined, reason: 'No answer from the application' },
    { label: 'records of an unknown list', answer: delta([], 0, 7, 8), reason: 'The answer of cmd could not be read' },
  ])('rejects with the plain text on $label', async ({ answer, reason }) => {
    const { channel } = fakeChannel(answer as NativeAnswer);
    await expect(createPageShim(channel).invoke('cmd')).rejects.toBe(reason);
  });
});

describe('record lists', () => {
  it('rebuilds a delta from the held list, keeping the unchanged records as the same objects', async () => {
    const first = library([track('/a'), track('/b'), track('/c')]);
    const { channel, messages } = fakeChannel(full(first, 1), delta([[1, track('/b', 4)]], 3, 1, 2), delta([[0, track('/a', 1)]], 3, 2, 3));
    const shim = createPageShim(channel);
    const one = (await shim.invoke('bootstrap_app_state')) as ReturnType<typeof library>;
    const two = (await shim.invoke('set_track_rating')) as ReturnType<typeof library>;
    const three = (await shim.invoke('set_track_rating')) as ReturnType<typeof library>;
    expect(two).toEqual(library([track('/a'), track('/b', 4), track('/c')]));
    expect(two.library.tracks[0]).toBe(one.library.tracks[0]);
    expect(two.library.tracks[2]).toBe(one.library.tracks[2]);
    expect(two.library.tracks).not.toBe(one.library.tracks);
    expect(three.library.tracks[1]).toBe(two.library.tracks[1]);
    expect(three.library.tracks[0]).toEqual(track('/a', 1));
    // Each call names the list last answered.
    expect(messages.map((message) => message.held)).toEqual([0, 1, 2]);
  });

  it('keeps its own copy of a list, so the page may reorder the one it was given', async () => {
    const { channel } = fakeChannel(full(library([track('/a'), track('/b')]), 1), delta([], 2, 1, 2));
    const shim = createPageShim(channel);
    const one = (await shim.invoke('x')) as ReturnType<typeof library>;
    one.library.tracks.reverse();
    const two = (await shim.invoke('y')) as ReturnType<typeof library>;
    expect(two.library.tracks).toEqual([track('/a'), track('/b')]);
  });

  it('keeps a list that a call under way holds until that call is answered', async () => {
    let answerFirst: (answer: NativeAnswer) => void = () => undefined;
    const slow = new Promise<NativeAnswer>((resolve) => (answerFirst = resolve));
    const answers: Promise<NativeAnswer>[] = [
      Promise.resolve(full(library([track('/a'), track('/b')]), 1)),
      slow,
      Promise.resolve(delta([[0, track('/a', 5)]], 2, 1, 2)),
    ];
    const messages: PageMessage[] = [];
    const shim = createPageShim({
      postMessage: (message) => {
        messages.push({ ...message });
        return answers.shift()!;
      },
    });
    await shim.invoke('bootstrap');
    const pending = shim.invoke('slow');
    await shim.invoke('fast');
    // The slow call asked holding list 1, which the fast answer replaced; a delta against it still reads.
    answerFirst(delta([[1, track('/b', 3)]], 2, 1, 3));
    expect(await pending).toEqual(library([track('/a'), track('/b', 3)]));
    expect(messages.map((message) => message.held)).toEqual([0, 1, 1]);
  });

  it('reads a whole list sent as lines, a base for the next delta', async () => {
    const tracks = [track('/a'), track('/b', 4), track('/c')];
    const { channel } = fakeChannel(inLines(tracks, 1), delta([[2, track('/c', 5)]], 3, 1, 2));
    const shim = createPageShim(channel);
    expect(await shim.invoke('bootstrap')).toEqual(library(tracks));
    expect(await shim.invoke('rate')).toEqual(library([track('/a'), track('/b', 4), track('/c', 5)]));
  });

  it('gives each record of a line the values it shares with the one before, arrays of its own and one frozen empty array', async () => {
    const records = [
      { path: '/a', tags: ['cd-rip'], rating: null },
      { path: '/b', tags: ['cd-rip'], rating: null },
      { path: '/c', tags: [], rating: 4 },
      { path: '/d', tags: [], rating: 4 },
      { path: '/e', tags: [], rating: null },
    ];
    const text = linesText(records, 3);
    expect(text).toContain('[6,"/b"]');
    const { channel } = fakeChannel({ ok: true, json: text, records: '/library/tracks', list: 1, lines: true });
    const value = (await createPageShim(channel).invoke('bootstrap')) as ReturnType<typeof library>;
    expect(value).toEqual(library(records));
    const [first, second, third, fourth, fifth] = value.library.tracks as typeof records;
    expect(first.tags).not.toBe(second.tags);
    // Across rows and lines alike.
    expect(third.tags).toBe(fourth.tags);
    expect(fifth.tags).toBe(third.tags);
    expect(Object.isFrozen(third.tags)).toBe(true);
  });

  it('reads tracks of the keys the shell sends them with as it reads any records', async () => {
    const records = [0, 1, 2].map((i) =>
      Object.fromEntries(
        TRACK_KEYS.map((key, k) => [key, k === 1 ? `/t${i}` : key === 'source_tags' ? ['cd-rip'] : k % 3 === 0 ? null : k]),
      ),
    );
    const { channel } = fakeChannel({ ok: true, json: linesText(records, 3), records: '/library/tracks', list: 1, lines: true });
    const value = (await createPageShim(channel).invoke('bootstrap')) as ReturnType<typeof library>;
    expect(value).toEqual(library(records));
    const [first, second] = value.library.tracks as typeof records;
    expect(first.source_tags).not.toBe(second.source_tags);
  });

  const frame = JSON.stringify(library([]));
  it.each([
    ['a line that is no list', `${frame}\n["path"]\n{"path":"/a"}`],
    ['a line cut short', `${frame}\n["path"]\n[[0,"/a"`],
    ['a record of other keys', `${frame}\n["path","rating"]\n[[0,"/a"]]`],
    ['a row without its mask', `${frame}\n["path"]\n[["/a"]]`],
    ['a first row that repeats', `${frame}\n["path"]\n[[1]]`],
    ['a mask past the keys', `${frame}\n["path"]\n[[0,"/a"],[2,"/b"]]`],
    ['records without their keys', `${frame}\n[[0,"/a"]]`],
    ['a frame without the list', `{"library":{}}\n["path"]\n[[0,"/a"]]`],
  ])('rejects %s as unreadable', async (_label, text) => {
    const { channel } = fakeChannel({ ok: true, json: text, records: '/library/tracks', list: 1, lines: true });
    await expect(createPageShim(channel).invoke('bootstrap')).rejects.toBe('The answer of bootstrap could not be read');
  });

  it('finds the records under the pointer the answer names', async () => {
    const state = { bootstrap: library([track('/a')]) };
    const { channel } = fakeChannel(
      { ok: true, json: JSON.stringify(state), records: '/bootstrap/library/tracks', list: 4 },
      delta([[0, track('/a', 2)]], 1, 4, 5),
    );
    const shim = createPageShim(channel);
    expect(await shim.invoke('bootstrap')).toEqual(state);
    expect(await shim.invoke('rate')).toEqual(library([track('/a', 2)]));
  });
});

describe('large answers', () => {
  const gzip = async (text: string) => new Response(new Response(text).body!.pipeThrough(new CompressionStream('gzip'))).arrayBuffer();

  it('fetches and inflates the answer from the path the shell names', async () => {
    const value = library([track('/Трек é'), track('/b')]);
    const body = await gzip(JSON.stringify(value));
    const load = vi.fn(async () => new Response(body));
    const { channel } = fakeChannel({ ok: true, fetch: '/__answers/1', records: '/library/tracks', list: 1 });
    expect(await createPageShim(channel, load).invoke('bootstrap_app_state')).toEqual(value);
    expect(load).toHaveBeenCalledWith('/__answers/1');
  });

  it('reads a fetched list line by line, whichever pieces the lines arrive in', async () => {
    const tracks = Array.from({ length: 7 }, (_, i) => track(`/Трек ${i}`, i % 3 === 0 ? i : null));
    const compressed = new Uint8Array(await gzip(linesText(tracks, 3)));
    // The body in pieces of a few bytes: lines and characters are cut anywhere.
    const pieces = new ReadableStream<Uint8Array>({
      start(controller) {
        for (let at = 0; at < compressed.length; at += 5) controller.enqueue(compressed.slice(at, at + 5));
        controller.close();
      },
    });
    const load = vi.fn(async () => new Response(pieces));
    const { channel } = fakeChannel({ ok: true, fetch: '/__answers/2', records: '/library/tracks', list: 1, lines: true });
    expect(await createPageShim(channel, load).invoke('bootstrap_app_state')).toEqual(library(tracks));
  });

  it('rejects with the plain text when the answer is gone', async () => {
    const load = vi.fn(async () => new Response('Not Found', { status: 404 }));
    const { channel } = fakeChannel({ ok: true, fetch: '/__answers/9' });
    await expect(createPageShim(channel, load).invoke('scan_library')).rejects.toBe('The answer of scan_library could not be read');
  });
});

describe('events', () => {
  it('hands each delivered payload to the event’s handlers until they unlisten', async () => {
    const shim = createPageShim(fakeChannel().channel);
    const seen: unknown[] = [];
    const stop = await shim.listen('job', (envelope) => seen.push(envelope));
    await shim.listen('other', () => seen.push('wrong'));
    const failing = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    await shim.listen('job', () => {
      throw new Error('handler failed');
    });
    shim.__deliver('job', '{"done":1}');
    stop();
    shim.__deliver('job', '{"done":2}');
    expect(seen).toEqual([{ event: 'job', payload: { done: 1 } }]);
    expect(failing).toHaveBeenCalledTimes(2);
    failing.mockRestore();
  });

  it('passes the theme to a theme handler', async () => {
    const shim = createPageShim(fakeChannel().channel);
    const themes: string[] = [];
    await shim.window.onThemeChanged((theme) => themes.push(theme));
    shim.__deliver('dusklane://theme-changed', '"dark"');
    expect(themes).toEqual(['dark']);
  });
});

describe('window and dialog operations', () => {
  it('posts each operation with its fields in the shape the shell reads', async () => {
    const { channel, messages } = fakeChannel(
      { ok: true, json: '{"width":800,"height":600}' },
      { ok: true },
      { ok: true },
      { ok: true, json: '"/music"' },
    );
    const shim = createPageShim(channel);
    expect(await shim.window.innerSize()).toEqual({ width: 800, height: 600 });
    await shim.window.setSize({ width: 1024, height: 768, logical: true });
    await shim.window.setTheme(null);
    expect(await shim.dialog.open({ directory: false, title: 'Pick', filters: [{ name: 'Images', extensions: ['png', 'jpg'] }] })).toBe(
      '/music',
    );
    expect(messages).toEqual([
      { kind: 'window', name: 'innerSize', held: 0 },
      { kind: 'window', name: 'setSize', width: 1024, height: 768, logical: true, held: 0 },
      { kind: 'window', name: 'setTheme', theme: '', held: 0 },
      { kind: 'dialog', name: 'open', directory: false, title: 'Pick', filterName: 'Images', extensions: 'png\njpg', held: 0 },
    ]);
  });
});

describe('start-up commands', () => {
  it('are asked for at once, and the first call without arguments takes that answer', async () => {
    const { channel, messages } = fakeChannel({ ok: true, json: '"early"' }, { ok: true, json: '"again"' }, { ok: true, json: '"other"' });
    const shim = createPageShim(channel, undefined, ['start']);
    expect(messages).toEqual([{ kind: 'invoke', name: 'start', args: '{}', held: 0 }]);
    await expect(shim.invoke('start')).resolves.toBe('early');
    await expect(shim.invoke('start')).resolves.toBe('again');
    await expect(shim.invoke('start', { x: 1 })).resolves.toBe('other');
    expect(messages.map((message) => message.args)).toEqual(['{}', '{}', '{"x":1}']);
  });

  it('hand a failure to the call that takes it', async () => {
    const { channel } = fakeChannel({ ok: false, error: 'No library' });
    const shim = createPageShim(channel, undefined, ['start']);
    await expect(shim.invoke('start', {})).rejects.toBe('No library');
  });

  it.each([
    ['the application page', '/index.html', 1],
    ['a page of the shell', '/__notice/index.html', 0],
  ])('are asked for on %s', (_label, pathname, asked) => {
    const { channel, messages } = fakeChannel({ ok: true });
    installPageShim({ location: { pathname }, webkit: { messageHandlers: { dusklane: channel } } } as unknown as Window);
    expect(messages.filter((message) => message.name === 'bootstrap_cached_app_state')).toHaveLength(asked);
  });
});

describe('installPageShim', () => {
  it('defines the interface once, and only where the shell’s channel exists', () => {
    const bare = {} as Window;
    installPageShim(bare);
    expect(bare.__DUSKLANE__).toBeUndefined();
    const page = { webkit: { messageHandlers: { dusklane: fakeChannel().channel } } } as unknown as Window;
    installPageShim(page);
    const first = page.__DUSKLANE__;
    expect(first).toBeDefined();
    installPageShim(page);
    expect(page.__DUSKLANE__).toBe(first);
    expect(Object.isFrozen(first)).toBe(true);
  });
});
