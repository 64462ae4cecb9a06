import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { makeTrack } from '../test/fixtures';
import { buildAlbumIndex, buildArtistIndex, libraryFigures, type GeneratedPlaylist } from '../library/libraryIndex';
import type { Track } from '../types';
import { ArtistAvatar, ArtistDetailView, describeArtist, type ArtistDetailViewProps } from './ArtistViews';
import { DashboardView, type DashboardViewProps } from './DashboardView';

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  for (const command of [
    'get_cover_art',
    'get_artist_image',
    'peek_artist_image',
    'refresh_artist_image',
    'get_artist_info',
    'refresh_artist_info',
  ]) {
    bridge.answer(command, null);
  }
});
const flush = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

it('an avatar falls back from the picture to the cover to the initial', async () => {
  bridge.answer('get_cover_art', { data_url: 'data:cover', source: 'embedded' });
  render(<ArtistAvatar name="nina" size="lg" urlOverride="https://img/nina.jpg" fallbackTrackPath="/a.flac" />);
  await flush();
  const img = () => document.querySelector('img.avatar-img') as HTMLImageElement | null;
  expect(img()?.getAttribute('src')).toBe('https://img/nina.jpg');
  expect(img()?.getAttribute('referrerpolicy')).toBe('no-referrer');
  fireEvent.error(img()!);
  expect(img()?.getAttribute('src')).toBe('data:cover');
  fireEvent.error(img()!);
  expect(img()).toBeNull();
  expect(document.querySelector('.avatar-lg')).toHaveTextContent('N');
  expect(bridge.callsOf('get_artist_image')).toEqual([]);
});

describe('artist screen', () => {
  const byNina = (year: number | null, plays = 0, album = 'Blue') =>
    makeTrack({ path: `/m/${album}/${year}-${plays}.flac`, title: `T${year}`, artist: 'Nina', album, year, play_count: plays });

  it.each<[string, Track[], string | null]>([
    ['a span of years', [byNina(2004), byNina(1998), byNina(2001)], '1998–2004'],
    ['a single year', [byNina(1998), byNina(1998, 1)], '1998'],
    ['no years', [byNina(null)], null],
  ])('shows %s', (_label, tracks, range) => {
    expect(describeArtist(tracks, buildAlbumIndex(tracks), 'Nina', 'all').yearRange).toBe(range);
  });

  function artistScreen(tracks: Track[], overrides: Partial<ArtistDetailViewProps> = {}) {
    const props = {
      artist: 'Nina',
      mode: 'all',
      summary: null,
      tracks,
      albums: buildAlbumIndex(tracks),
      currentPath: null,
      metadataEditMode: 'tessan_only',
      isTessanBackendMode: true,
      isBackendOfflineMode: false,
      onSetBusy: vi.fn(),
      onSetStatus: vi.fn(),
      ...Object.fromEntries(
        [
          'onBack',
          'onPlayTrack',
          'onPlayArtist',
          'onPlayArtistNext',
          'onAddArtistToQueue',
          'onViewTracks',
          'onOpenAlbum',
          'onPlayAlbum',
          'onPlayAlbumNext',
          'onAddAlbumToQueue',
          'onPlayTopTracks',
          'onShuffleTopTracks',
          'onPlayTopTracksNext',
          'onAddTopTracksToQueue',
        ].map((name) => [name, vi.fn()]),
      ),
      ...overrides,
    } as ArtistDetailViewProps;
    render(<ArtistDetailView {...props} />);
    return props;
  }

  it('an artist without plays shows only album and track counts', async () => {
    artistScreen(
      Array.from({ length: 7 }, (_, i) => byNina(null, 0, `A${i % 2}`)).map((t, i) => ({ ...t, path: `/m/${i}.flac`, id: `${i}` })),
    );
    await flush();
    expect(document.querySelector('.artist-hero-line')).toHaveTextContent(/^2 albums · 7 tracks$/);
  });

  // The caches live for the page's life: this test uses a name no other test has looked up.
  it('looks a missing picture and description up again once', async () => {
    artistScreen([{ ...byNina(2000, 3), artist: 'Odetta' }], { artist: 'Odetta' });
    await flush();
    expect(bridge.callsOf('refresh_artist_image')).toEqual([{ name: 'Odetta' }]);
    expect(bridge.callsOf('refresh_artist_info')).toEqual([{ name: 'Odetta' }]);
    expect(document.querySelector('.artist-hero-line')).toHaveTextContent('1 album · 1 track · 3 plays · 2000');
  });

  it('offline, the picture menu holds only the two refresh items, both disabled', async () => {
    artistScreen([byNina(2000)], { isBackendOfflineMode: true });
    await flush();
    fireEvent.contextMenu(document.querySelector('.artist-hero-media')!);
    const items = within(screen.getByRole('menu', { name: 'Refresh options for Nina' })).getAllByRole('menuitem');
    expect(items.map((item) => [item.textContent, (item as HTMLButtonElement).disabled])).toEqual([
      ['Offline mode', true],
      ['Offline mode', true],
    ]);
    expect(bridge.callsOf('refresh_artist_image')).toEqual([]);
  });

  it('uploads a chosen picture and reports it; a cancelled dialog does nothing', async () => {
    const props = artistScreen([byNina(2000)]);
    await flush();
    const open = vi.fn().mockResolvedValueOnce(null).mockResolvedValueOnce('/pics/nina.png');
    bridge.shim.dialog.open = open;
    bridge.answer('upload_custom_artist_image', { url: 'data:image/png;base64,AA', source: 'backend' });
    bridge.answer('get_artist_image', { url: 'data:image/png;base64,AA', source: 'backend' });
    for (let i = 0; i < 2; i += 1) {
      fireEvent.contextMenu(document.querySelector('.artist-hero-media')!);
      fireEvent.click(screen.getByRole('menuitem', { name: 'Upload photo…' }));
      await flush();
    }
    expect(open).toHaveBeenCalledWith({
      directory: false,
      filters: [{ name: 'Images', extensions: ['jpg', 'jpeg', 'png', 'webp', 'gif', 'bmp'] }],
    });
    expect(bridge.callsOf('upload_custom_artist_image')).toEqual([{ name: 'Nina', imagePath: '/pics/nina.png' }]);
    expect(props.onSetStatus).toHaveBeenCalledWith('Updated artist photo · Nina');
    expect(props.onSetBusy).toHaveBeenCalledWith('Uploading artist photo…');
    expect(document.querySelector('.artist-portrait img')?.getAttribute('src')).toBe('data:image/png;base64,AA');
  });
});

describe('dashboard', () => {
  const track = (i: number) => makeTrack({ path: `/m/A${i}/1.flac`, title: `T${i}`, album: `A${i}`, artist: `Artist ${i}` });
  const playlist = (id: string): GeneratedPlaylist => ({ id, name: id, description: '', accent: 'red', tracks: [], trackCount: 0 });

  function dashboard(tracks: Track[], overrides: Partial<DashboardViewProps> = {}) {
    const albums = buildAlbumIndex(tracks);
    const props = {
      tracks,
      automaticPlaybackTracks: tracks,
      albums,
      recentAlbums: [],
      artists: buildArtistIndex(tracks).all,
      figures: libraryFigures(tracks),
      playlistSections: [],
      currentTrack: null,
      isPlaying: false,
      featuredSeed: 0,
      busy: false,
      isTessanBackendMode: false,
      isBackendOfflineMode: false,
      ...Object.fromEntries(
        [
          'onShuffle',
          'onAddFolder',
          'onOpenSettings',
          'onShuffleFeatured',
          'onOpenAlbum',
          'onOpenArtist',
          'onOpenPlaylist',
          'onPlayPlaylist',
          'onPlayAlbum',
          'onPlayNextAlbum',
          'onAddAlbumToQueue',
          'onPlayArtist',
          'onPlayQueue',
          'onOpenView',
          'onPlay',
        ].map((n) => [n, vi.fn()]),
      ),
      ...overrides,
    } as DashboardViewProps;
    return { props, ...render(<DashboardView {...props} />) };
  }

  it('welcomes an empty local library, and shows the full dashboard for an empty server library', () => {
    const { unmount } = dashboard([]);
    expect(screen.getByRole('heading', { name: 'Welcome to Dusklane Audio Library' })).toBeInTheDocument();
    unmount();
    dashboard([], { isTessanBackendMode: true });
    expect(screen.getByText('0 tracks across 0 albums and 0 artists.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '▶ Shuffle play' })).toBeDisabled();
  });

  it('shows the figures before the album and artist lists are built, and their sections after', () => {
    const tracks = [1, 2].map(track);
    const stats = () => [...document.querySelectorAll('.dashboard-stats .stat-value')].map((e) => e.textContent);
    const sections = () => [...document.querySelectorAll('.dashboard-section .section-title')].map((e) => e.textContent);
    const { props, rerender } = dashboard(tracks, { albums: null, recentAlbums: null, artists: null });
    expect(stats()).toEqual(['2', '2', '2']);
    expect(screen.getByText('2 tracks across 2 albums and 2 artists.')).toBeInTheDocument();
    expect(sections()).toEqual(['Quick picks']);
    rerender(<DashboardView {...props} albums={buildAlbumIndex(tracks)} artists={buildArtistIndex(tracks).all} />);
    expect(sections()).toEqual(['Featured albums', 'Top artists', 'Quick picks']);
  });

  it('keeps featured albums in index order with five or fewer, and draws anew on a new seed', () => {
    const few = dashboard([1, 2, 3].map(track));
    const titles = () =>
      [...document.querySelectorAll('.dashboard-section')]
        .find((s) => s.textContent?.includes('Featured albums'))!
        .querySelectorAll('.card-title');
    expect([...titles()].map((t) => t.textContent)).toEqual(['A1', 'A2', 'A3']);
    few.unmount();
    const many = Array.from({ length: 30 }, (_, i) => track(i));
    const random = vi.spyOn(Math, 'random');
    random.mockReturnValue(0.999);
    const { props, rerender } = dashboard(many);
    const first = [...titles()].map((t) => t.textContent);
    random.mockReturnValue(0);
    rerender(<DashboardView {...props} />);
    expect([...titles()].map((t) => t.textContent)).toEqual(first);
    rerender(<DashboardView {...props} featuredSeed={1} />);
    expect([...titles()].map((t) => t.textContent)).not.toEqual(first);
    random.mockRestore();
  });

  it.each([
    [2, '2'],
    [6, '4'],
  ])('a section of %s playlists uses %s columns', (n, columns) => {
    const playlists = Array.from({ length: n }, (_, i) => playlist(`p${i}`));
    dashboard([track(1)], { playlistSections: [{ id: 'library', title: 'From your library', playlists }] });
    expect((document.querySelector('.playlist-grid') as HTMLElement).style.getPropertyValue('--playlist-grid-columns')).toBe(columns);
  });
});
