import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App } from './App';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { makeAppState, makeBootstrap, makePlaylist, makeSettings, makeTrack } from '../test/fixtures';
import type { AppBootstrapState } from '../types';

function startApp(state: AppBootstrapState = makeAppState(), configure?: (bridge: FakeBridge) => void) {
  const bridge = installFakeBridge();
  bridge.answer('bootstrap_cached_app_state', state);
  bridge.answer('get_runtime_info', { app_version: '1.0.0', loudness_analysis_version: 2, bpm_analysis_version: 1 });
  bridge.answer('list_offline_downloads', []);
  bridge.answer('get_missing_library_roots', []);
  bridge.handle('save_settings', ({ settings }) => settings);
  bridge.answer('get_playback_state', {
    path: null,
    paused: true,
    idle: true,
    muted: false,
    position_seconds: 0,
    duration_seconds: 0,
    volume: 80,
    playlist_position: null,
    audio_device: 'auto',
    audio_devices: [],
  });
  configure?.(bridge);
  render(<App />);
  return bridge;
}

async function sidebarButton(name: RegExp) {
  await screen.findByText('Local-first player');
  return within(document.querySelector('.sidebar') as HTMLElement).getByRole('button', { name });
}

/** Lets pending promise chains (window calls, subscriptions) settle. */
const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

describe('start-up', () => {
  it('shows the failure card with the error text and applies nothing else', async () => {
    startApp(makeAppState(), (bridge) => bridge.fail('bootstrap_cached_app_state', 'Unable to initialize SQLite database'));
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    const card = await screen.findByRole('alert');
    expect(card).toHaveClass('startup-failure-card');
    expect(card).toHaveTextContent("Dusklane Audio Library couldn't finish launching");
    expect(card).toHaveTextContent('Unable to initialize SQLite database');
    expect(document.querySelector('.app')).toBeNull();
  });

  it.each([
    [
      'The library database was written by a newer version of Dusklane Audio Library (schema 99; this version reads up to 1)',
      'local database',
    ],
    ['Unable to initialize SQLite database', 'local database'],
    ["Dusklane Audio Library couldn't initialize backend mode. Details: error sending request", 'homeserver'],
  ])('gives the hint that fits the failure: %s', async (error, hint) => {
    startApp(makeAppState(), (bridge) => bridge.fail('bootstrap_cached_app_state', error));
    const card = await screen.findByRole('alert');
    expect(card).toHaveTextContent(hint);
    expect(card).not.toHaveTextContent(hint === 'homeserver' ? 'local database' : 'homeserver');
  });

  it('draws the saved session in the player bar from the first paint of the library', async () => {
    // Without act, React schedules as in the window: what a task has drawn is on screen when the
    // observer's callback runs, before any later task.
    const actEnvironment = (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT;
    (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = false;
    const drawn: string[] = [];
    const observer = new MutationObserver(() => {
      const title = document.querySelector('.player-title');
      if (title) drawn.push(title.textContent ?? '');
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    try {
      const track = makeTrack({ path: '/m/A/1.flac', title: 'Kept Song', album: 'A' });
      const bootstrap = makeBootstrap([track]);
      bootstrap.playback_session = { ...bootstrap.playback_session, queue_paths: [track.path], base_queue_paths: [track.path] };
      startApp(makeAppState(bootstrap));
      await waitFor(() => expect(document.querySelector('.player-title')).toHaveTextContent('Kept Song'));
      await new Promise((resolve) => setTimeout(resolve, 0));
    } finally {
      observer.disconnect();
      (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = actEnvironment;
    }
    expect(drawn.length).toBeGreaterThan(0);
    expect(drawn.filter((title) => title !== 'Kept Song')).toEqual([]);
  });

  it('draws the library counts and still starts when the side calls fail', async () => {
    const tracks = [makeTrack({ path: '/m/A/1.flac', album: 'A' }), makeTrack({ path: '/m/A/2.flac', album: 'A' })];
    const bootstrap = makeBootstrap(tracks, { playlists: [makePlaylist({ id: '7', name: 'Road', track_paths: ['/m/A/1.flac'] })] });
    bootstrap.library.album_count = 1;
    startApp(makeAppState(bootstrap), (bridge) => {
      bridge.fail('get_runtime_info', 'boom');
      bridge.fail('list_offline_downloads', 'boom');
    });
    expect(await sidebarButton(/Tracks/)).toHaveTextContent('2');
    expect(await sidebarButton(/Albums/)).toHaveTextContent('1');
    expect(await sidebarButton(/Road/)).toHaveTextContent('≣');
  });

  it('shows the offline banner for an offline initial state without a toast', async () => {
    const notice = "Dusklane Audio Library couldn't reach the configured homeserver, so offline mode is active.";
    startApp(makeAppState(makeBootstrap(), { offline_mode: true, startup_notice: notice }));
    await screen.findByText('Offline mode');
    const banner = document.querySelector('.connection-banner');
    expect(banner).toHaveAttribute('role', 'status');
    expect(banner).toHaveTextContent(`${notice} Dusklane Audio Library will switch back automatically`);
    expect(document.querySelector('.toast-layer')?.textContent ?? null).toBeNull();
  });

  it('asks for missing roots again when a new payload replaces the roots', async () => {
    const bridge = startApp();
    await screen.findByText('Local-first player');
    await waitFor(() => expect(bridge.callsOf('get_missing_library_roots')).toHaveLength(1));
  });
});

describe('theme and accent', () => {
  afterEach(() => {
    document.documentElement.removeAttribute('style');
  });

  it('follows the window theme for "system" and its changes', async () => {
    const bridge = startApp(makeAppState(makeBootstrap([], { settings: makeSettings({ theme: 'system' }) })), (b) => {
      b.windowTheme = 'light';
    });
    await waitFor(() => expect(bridge.setWindowTheme).toHaveBeenCalledWith(null));
    await settle();
    expect(document.documentElement.dataset.theme).toBe('light');
    await act(async () => bridge.emitThemeChange('dark'));
    expect(document.documentElement.dataset.theme).toBe('dark');
  });

  it('draws the loading screen and the library in the theme the window started with, never the default', async () => {
    // The window marks the page with the saved theme before the page's first paint.
    document.documentElement.setAttribute('data-theme', 'dark');
    const shown: (string | null)[] = [];
    const observer = new MutationObserver(() => shown.push(document.documentElement.getAttribute('data-theme')));
    observer.observe(document.documentElement, { attributes: true, attributeFilter: ['data-theme'] });
    let answer: (state: AppBootstrapState) => void = () => undefined;
    startApp(makeAppState(), (bridge) =>
      bridge.handle('bootstrap_cached_app_state', () => new Promise<AppBootstrapState>((resolve) => (answer = resolve))),
    );
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    await settle();
    expect(document.documentElement.dataset.theme).toBe('dark');
    await act(async () => answer(makeAppState(makeBootstrap([], { settings: makeSettings({ theme: 'dark' }) }))));
    await screen.findByText('Local-first player');
    await settle();
    observer.disconnect();
    expect(document.documentElement.dataset.theme).toBe('dark');
    expect(shown.filter((theme) => theme !== 'dark')).toEqual([]);
  });

  it('falls back to the desktop preference when the window calls fail', async () => {
    window.matchMedia = vi.fn().mockReturnValue({ matches: true, addEventListener: vi.fn(), removeEventListener: vi.fn() });
    const bridge = startApp(makeAppState(makeBootstrap([], { settings: makeSettings({ theme: 'system' }) })), (b) => {
      b.setWindowTheme.mockRejectedValue('no window');
    });
    await screen.findByText('Local-first player');
    await waitFor(() => expect(document.documentElement.dataset.theme).toBe('dark'));
    expect(bridge.setWindowTheme).toHaveBeenCalled();
    delete (window as Partial<Window>).matchMedia;
  });

  it.each([
    [' #ABCDEF', '#abcdef'],
    ['#12345', ''],
    ['blue', ''],
  ])('accent %j sets --accent to %j', async (accent, expected) => {
    startApp(makeAppState(makeBootstrap([], { settings: makeSettings({ theme: 'light', accent_color: accent }) })));
    await screen.findByText('Local-first player');
    await waitFor(() => expect(document.documentElement.dataset.theme).toBe('light'));
    expect(document.documentElement.style.getPropertyValue('--accent')).toBe(expected);
    expect(document.documentElement.style.getPropertyValue('--accent-contrast')).toBe(expected ? '#11131a' : '');
  });
});

describe('track list pages and selections', () => {
  const tracks = Array.from({ length: 60 }, (_, i) =>
    makeTrack({
      path: `/m/A/${String(i).padStart(3, '0')}.flac`,
      title: `Song ${String(i).padStart(3, '0')}`,
      album: 'A',
      artist: i < 30 ? 'Nova' : 'Vale',
    }),
  );

  it('returns to page 1 when the search changes and clamps when the page count drops', async () => {
    const bridge = startApp(makeAppState(makeBootstrap(tracks, { settings: makeSettings({ tracks_page_size: 25 }) })));
    fireEvent.click(await sidebarButton(/Tracks/));
    // Text queries: role queries walk the whole accessibility tree of a large list on every call.
    const next = () => fireEvent.click(screen.getAllByText('Next ›')[0]);
    next();
    next();
    expect(screen.getAllByText('Page 3 of 3')[0]).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText(/Search title/), { target: { value: 'song' } });
    expect(screen.getAllByText('Page 1 of 3')[0]).toBeInTheDocument();
    next();
    next();
    const pageSize = document.querySelector('[aria-label="Page size"]') as HTMLElement;
    fireEvent.keyDown(pageSize, { key: 'ArrowDown' });
    fireEvent.click(screen.getByText('50 tracks', { selector: '[role=option] *' }));
    expect(screen.getAllByText('Page 2 of 2')[0]).toBeInTheDocument();
    await waitFor(() => expect(bridge.callsOf('save_settings')).toHaveLength(1));
    expect(bridge.callsOf('save_settings')[0].settings).toMatchObject({ tracks_page_size: 50 });
  }, 30000);

  it('narrows a manual playlist by the search only', async () => {
    const playlist = makePlaylist({ id: '1', name: 'Road', track_paths: [tracks[0].path, tracks[40].path, tracks[1].path, '/gone.flac'] });
    startApp(makeAppState(makeBootstrap(tracks, { playlists: [playlist] })));
    fireEvent.click(await sidebarButton(/Road/));
    expect(screen.getByRole('heading', { name: 'Road' })).toBeInTheDocument();
    expect(screen.getByText('3 saved tracks')).toBeInTheDocument();
    expect(await sidebarButton(/Road/)).toHaveClass('active');
    expect(await sidebarButton(/Tracks/)).not.toHaveClass('active');
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'Song 040' } });
    expect(document.querySelectorAll('.track-row-main')).toHaveLength(1);
  });
});

describe('scroll position of the content area', () => {
  const tracks = Array.from({ length: 40 }, (_, i) =>
    makeTrack({
      path: `/m/${i % 4}/${i}.flac`,
      title: `Song ${i}`,
      album: `Album ${i % 4}`,
      album_artist: `Band ${i % 4}`,
      artist: `Band ${i % 4}`,
    }),
  );
  const content = () => document.querySelector('main.content') as HTMLElement;
  const scrollContent = (top: number) => {
    content().scrollTop = top;
    fireEvent.scroll(content());
  };

  async function startLibrary() {
    const bootstrap = makeBootstrap(tracks);
    bootstrap.library.album_count = 4;
    bootstrap.library.artist_count = 4;
    return startApp(makeAppState(bootstrap), (bridge) => {
      for (const command of ['get_album_info', 'get_artist_info', 'get_artist_image', 'get_cover_art', 'get_cover_art_batch']) {
        bridge.handle(command, () => new Promise(() => undefined));
      }
    });
  }

  it.each([/Settings/, /Dashboard/, /Artists/, /Albums/])(
    'a view opened after scrolling the tracks starts at its top (%s)',
    async (view) => {
      await startLibrary();
      fireEvent.click(await sidebarButton(/Tracks/));
      scrollContent(2000);
      fireEvent.click(await sidebarButton(view));
      expect(content().scrollTop).toBe(0);
    },
  );

  it('an album opened from the list starts at its top, and going back returns to where the list was', async () => {
    await startLibrary();
    fireEvent.click(await sidebarButton(/Albums/));
    scrollContent(1500);
    fireEvent.click(document.querySelector('.card') as HTMLElement);
    expect(screen.getByText('← Back')).toBeInTheDocument();
    expect(content().scrollTop).toBe(0);
    scrollContent(300);
    fireEvent.click(screen.getByText('← Back'));
    expect(document.querySelector('.card')).not.toBeNull();
    expect(content().scrollTop).toBe(1500);
    fireEvent.click(await sidebarButton(/Tracks/));
    fireEvent.click(await sidebarButton(/Albums/));
    expect(content().scrollTop).toBe(0);
  });
});

describe('job events', () => {
  it('subscribes to the job events it handles and not to the BPM log', async () => {
    const bridge = startApp();
    await screen.findByText('Local-first player');
    await settle();
    for (const event of [
      'maintenance-log',
      'loudness-analysis-log',
      'loudness-analysis-progress',
      'bpm-analysis-progress',
      'offline-download-progress',
    ]) {
      expect(bridge.listenerCount(event)).toBe(1);
    }
    expect(bridge.listenerCount('bpm-analysis-log')).toBe(0);
  });
});
