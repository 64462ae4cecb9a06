import { act, render, screen } from '@testing-library/react';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';

// The caches live for the page's life, so every test loads a fresh copy of the modules.
async function freshModules() {
  vi.resetModules();
  const cache = await import('./artworkCache');
  const hooks = await import('./hooks');
  return { ...cache, ...hooks };
}

const flush = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});

describe('cover lookups', () => {
  it('run at most four at a time, in request order, and share a lookup per path', async () => {
    const { loadCoverArt } = await freshModules();
    const pending: { path: string; resolve(value: unknown): void }[] = [];
    bridge.handle('get_cover_art', ({ trackPath }) => new Promise((resolve) => pending.push({ path: trackPath as string, resolve })));
    const results = Array.from({ length: 50 }, (_, i) => loadCoverArt(`/t/${i}`));
    const again = loadCoverArt('/t/0');
    await flush();
    expect(pending.map((p) => p.path)).toEqual(['/t/0', '/t/1', '/t/2', '/t/3']);
    pending[2].resolve({ data_url: 'data:image/png;base64,AA', source: 'embedded' });
    await flush();
    expect(pending.map((p) => p.path)).toEqual(['/t/0', '/t/1', '/t/2', '/t/3', '/t/4']);
    expect(await results[2]).toBe('data:image/png;base64,AA');
    pending[0].resolve(null);
    expect(await again).toBeNull();
    expect(bridge.callsOf('get_cover_art')).toHaveLength(6);
  });

  it('remembers a failure as a miss and does not ask again', async () => {
    const { loadCoverArt } = await freshModules();
    bridge.fail('get_cover_art', 'Unable to reach Tessan backend route /api/cover/1');
    expect(await loadCoverArt('/t/1')).toBeNull();
    expect(await loadCoverArt('/t/1')).toBeNull();
    expect(bridge.callsOf('get_cover_art')).toHaveLength(1);
  });

  it('never shows the previous track cover under a new path', async () => {
    const { useCoverArt } = await freshModules();
    const covers = new Map<string, { resolve(value: unknown): void }>();
    bridge.handle('get_cover_art', ({ trackPath }) => new Promise((resolve) => covers.set(trackPath as string, { resolve })));
    function Cover({ path }: { path: string }) {
      return <span data-testid="cover">{useCoverArt(path) ?? 'none'}</span>;
    }
    const { rerender } = render(<Cover path="/a" />);
    await flush();
    rerender(<Cover path="/b" />);
    covers.get('/a')!.resolve({ data_url: 'data:a', source: 'x' });
    await flush();
    expect(screen.getByTestId('cover')).toHaveTextContent('none');
    covers.get('/b')!.resolve({ data_url: 'data:b', source: 'x' });
    await flush();
    expect(screen.getByTestId('cover')).toHaveTextContent('data:b');
  });

  it('draws a known cover once when mounted and asks nothing', async () => {
    const { coverArtCache, useCoverArt } = await freshModules();
    coverArtCache.set('/known', 'data:k');
    let renders = 0;
    function Cover() {
      renders += 1;
      return <span>{useCoverArt('/known', { defer: true }) ?? 'none'}</span>;
    }
    render(<Cover />);
    await flush();
    expect(screen.getByText('data:k')).toBeInTheDocument();
    expect(renders).toBe(1);
    expect(bridge.callsOf('get_cover_art')).toHaveLength(0);
  });

  it('two components with the same path cause one call', async () => {
    const { useCoverArt } = await freshModules();
    bridge.answer('get_cover_art', { data_url: 'data:x', source: 'x' });
    function Cover() {
      return <span>{useCoverArt('/same') ?? 'none'}</span>;
    }
    render(
      <>
        <Cover />
        <Cover />
      </>,
    );
    await flush();
    expect(screen.getAllByText('data:x')).toHaveLength(2);
    expect(bridge.callsOf('get_cover_art')).toHaveLength(1);
  });
});

describe('artist pictures', () => {
  function Picture({
    hooks,
    name,
    cacheOnly = false,
  }: {
    hooks: Awaited<ReturnType<typeof freshModules>>;
    name: string;
    cacheOnly?: boolean;
  }) {
    const { url } = hooks.useArtistImage(name, { autoRefreshOnMiss: true, cacheOnly });
    return <span data-testid="picture">{url ?? 'none'}</span>;
  }

  it('refreshes a missing picture automatically once per page life', async () => {
    const hooks = await freshModules();
    bridge.answer('get_artist_image', null);
    bridge.answer('refresh_artist_image', null);
    const first = render(<Picture hooks={hooks} name="Nina" />);
    await flush();
    first.unmount();
    render(<Picture hooks={hooks} name="Nina" />);
    await flush();
    expect(bridge.callsOf('get_artist_image')).toHaveLength(1);
    expect(bridge.callsOf('refresh_artist_image')).toEqual([{ name: 'Nina' }]);
  });

  it('keeps a cache-only miss as a miss for later full lookups until the screen refreshes it', async () => {
    const hooks = await freshModules();
    bridge.answer('peek_artist_image', null);
    bridge.answer('refresh_artist_image', { url: 'https://img/nina.jpg', source: 'x' });
    const offline = render(<Picture hooks={hooks} name="Nina" cacheOnly />);
    await flush();
    expect(screen.getByTestId('picture')).toHaveTextContent('none');
    expect(bridge.callsOf('refresh_artist_image')).toHaveLength(0);
    offline.unmount();
    expect(await hooks.loadArtistImage('Nina')).toBeNull();
    render(<Picture hooks={hooks} name="Nina" />);
    await flush();
    expect(screen.getByTestId('picture')).toHaveTextContent('https://img/nina.jpg');
    expect(bridge.callsOf('get_artist_image')).toHaveLength(0);
  });
});

describe('descriptions', () => {
  it('an artist lookup failure is not remembered; an album lookup failure is', async () => {
    const { loadArtistInfo, loadAlbumInfo } = await freshModules();
    bridge.fail('get_artist_info', 'boom');
    bridge.fail('get_album_info', 'boom');
    await loadArtistInfo('Nina');
    await loadArtistInfo('Nina');
    await loadAlbumInfo('Blue', 'Nina');
    await loadAlbumInfo('BLUE', 'nina');
    expect(bridge.callsOf('get_artist_info')).toHaveLength(2);
    expect(bridge.callsOf('get_album_info')).toEqual([{ album: 'Blue', artist: 'Nina' }]);
  });

  it('a failed album retry shows nothing, a failed artist retry keeps the old text', async () => {
    const hooks = await freshModules();
    bridge.answer('get_album_info', { description: 'Album text', source_url: null, source: 'cache' });
    bridge.answer('get_artist_info', { description: 'Artist text', source_url: null, gender: null, source: 'cache' });
    bridge.fail('refresh_album_info', 'boom');
    bridge.fail('refresh_artist_info', 'boom');
    let album!: ReturnType<typeof hooks.useAlbumInfo>;
    let artist!: ReturnType<typeof hooks.useArtistInfo>;
    function Probe() {
      album = hooks.useAlbumInfo('Blue', null);
      artist = hooks.useArtistInfo('Nina');
      return null;
    }
    render(<Probe />);
    await flush();
    expect(album.info?.description).toBe('Album text');
    act(() => {
      album.retry();
      artist.retry();
    });
    expect(album.retrying).toBe(true);
    await flush();
    expect(album.info).toBeNull();
    expect(artist.info?.description).toBe('Artist text');
    expect(bridge.callsOf('refresh_album_info')).toEqual([{ album: 'Blue', artist: null }]);
  });
});

it.each([
  [null, null],
  ['data:image/png;base64,AA', 'data:image/png;base64,AA'],
  ['not a url', 'not a url'],
  ['https://img.example/a.jpg?size=2&cb=1', 'https://img.example/a.jpg?size=2&cb=1700000000000'],
  ['HTTP://img.example/a.jpg', 'http://img.example/a.jpg?cb=1700000000000'],
])('withCacheBuster(%s)', async (input, expected) => {
  const { withCacheBuster } = await freshModules();
  vi.spyOn(Date, 'now').mockReturnValue(1700000000000);
  expect(withCacheBuster(input)).toBe(expected);
  vi.restoreAllMocks();
});
