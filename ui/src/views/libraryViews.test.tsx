import { fireEvent, render, screen, within } from '@testing-library/react';
import { installFakeBridge } from '../test/fakeBridge';
import { makePlaylist, makeTrack } from '../test/fixtures';
import type { Track } from '../types';
import { TracksView, trackRowKeys, type TracksViewProps } from './TracksView';
import { AlbumsView } from './AlbumsView';
import { AlbumDetailView, albumLengthText, type AlbumDetailViewProps } from './AlbumDetailView';
import { AlbumBadges } from './AlbumBadges';
import { tracksEmptyState, type EmptyStateInputs } from './tracksViewModel';
import { menuPlacement } from './TrackWidgets';

beforeEach(() => {
  const bridge = installFakeBridge();
  bridge.answer('get_cover_art', null);
  bridge.answer('get_album_info', null);
  bridge.answer('refresh_album_info', null);
});

const tracksOf = (n: number) => Array.from({ length: n }, (_, i) => makeTrack({ path: `/m/${i}.flac`, title: `Song ${i}` }));

function tracksView(overrides: Partial<TracksViewProps> = {}) {
  const props: TracksViewProps = {
    tracks: tracksOf(3),
    totalTracks: 3,
    currentPage: 1,
    pageCount: 1,
    pageStartIndex: 0,
    onPageChange: vi.fn(),
    pageSize: 50,
    onPageSizeChange: vi.fn(),
    search: '',
    onSearch: vi.fn(),
    artistFilterValue: 'all',
    onArtistFilterChange: vi.fn(),
    artistFilterOptions: [],
    genreFilterValue: 'all',
    onGenreFilterChange: vi.fn(),
    genreFilterOptions: [],
    vibeFilterValue: 'all',
    onVibeFilterChange: vi.fn(),
    vibeFilterOptions: [],
    yearFilterFromValue: 'all',
    onYearFilterFromChange: vi.fn(),
    yearFilterToValue: 'all',
    onYearFilterToChange: vi.fn(),
    yearFilterOptions: [],
    hasTrackFilters: false,
    onClearTrackFilters: vi.fn(),
    currentPath: null,
    isPlaying: false,
    onPlay: vi.fn(),
    metadataEditMode: 'tessan_only',
    title: 'All tracks',
    subtitle: '3 tracks in your library',
    onOpenAlbum: vi.fn(),
    onOpenArtist: vi.fn(),
    emptyTitle: 'No tracks found',
    emptyMessage: 'There is nothing to show in this view yet.',
    ...overrides,
  };
  render(<TracksView {...props} />);
  return props;
}

describe('track list paging', () => {
  it('shows the last partial page and disables the forward buttons', () => {
    tracksView({ tracks: tracksOf(20), totalTracks: 120, currentPage: 3, pageCount: 3, pageStartIndex: 100 });
    const [top] = screen.getAllByRole('navigation', { name: 'Track list pagination' });
    expect(top).toHaveTextContent('Showing 101-120 of 120 tracks');
    expect(within(top).getByRole('button', { name: 'Next ›' })).toBeDisabled();
    expect(within(top).getByRole('button', { name: 'Last »' })).toBeDisabled();
    expect(within(top).getByRole('button', { name: '‹ Prev' })).toBeEnabled();
    expect(within(top).getByText('Page 3 of 3')).toBeInTheDocument();
  });

  it('shows no page buttons for a single page and no list at all when empty', () => {
    tracksView();
    expect(screen.queryByRole('button', { name: '« First' })).toBeNull();
    expect(screen.getAllByText('Showing 1-3 of 3 tracks')).toHaveLength(2);
  });
});

it.each<[string, Partial<EmptyStateInputs>, string, string]>([
  [
    'an empty library',
    { libraryTrackCount: 0, search: 'x' },
    'No tracks yet',
    'Add a folder from the sidebar to import FLAC, ALAC, WAV, MP3, OGG, M4A, and more.',
  ],
  ['a search', { search: '  zz ' }, 'No matching tracks', 'Try a different search than “zz”.'],
  [
    'a smart playlist ignores the search',
    { search: 'zz', playlist: { id: 's', kind: 'smart', name: 'S', description: '', tracks: [] } },
    'No tracks in this playlist',
    'This playlist does not have any tracks available right now.',
  ],
  ['filters', { hasTrackFilters: true }, 'No tracks match these filters', 'Try widening the artist, genre, vibe, or year range filters.'],
  ['an artist', { artistTrackFilter: 'Nina' }, 'No tracks for this artist', 'No imported tracks are currently linked to Nina.'],
])('the empty text for %s', (_label, inputs, title, message) => {
  const base: EmptyStateInputs = {
    playlist: null,
    selectedAlbum: null,
    selectedAlbumKey: null,
    artistTrackFilter: null,
    artistTrackFilterMode: 'all',
    libraryTrackCount: 5,
    search: '',
    smartFocusActive: false,
    hasTrackFilters: false,
  };
  expect(tracksEmptyState({ ...base, ...inputs })).toEqual({ emptyTitle: title, emptyMessage: message });
});

describe('playlist rows', () => {
  const manual = makePlaylist({ id: '7', name: 'Road' });

  it('a manual playlist moves the stored entry the row stands for', () => {
    const onMove = vi.fn();
    const onRemove = vi.fn();
    const [, , third] = tracksOf(3);
    tracksView({
      tracks: [third],
      totalTracks: 1,
      playlistMode: manual,
      playlistSourceTrackIndices: [2],
      playlistSourceTotalCount: 3,
      onMovePlaylistTrack: onMove,
      onRemovePlaylistTrack: onRemove,
    });
    fireEvent.click(screen.getByRole('button', { name: 'Move up' }));
    expect(onMove).toHaveBeenCalledWith(2, 1);
    expect(screen.getByRole('button', { name: 'Move down' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(onRemove).toHaveBeenCalledWith(2);
  });

  it('a rule-based playlist offers the queue buttons instead', () => {
    const [track] = tracksOf(1);
    tracksView({
      tracks: [track],
      totalTracks: 1,
      playlistMode: {
        ...manual,
        rule: { kind: 'filtered_library', search: 'x', artist: null, genre: null, vibe: null, year_from: null, year_to: null },
      },
      playlistTracksEditable: false,
      onAddTrackToPlaylist: vi.fn(),
    });
    expect(screen.queryByRole('button', { name: 'Move up' })).toBeNull();
    expect(screen.getByRole('button', { name: `Play ${track.title} next` })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: `Add ${track.title} to queue` })).toBeInTheDocument();
    expect(screen.getByRole('button', { name: `Add ${track.title} to a playlist` })).toBeInTheDocument();
  });
});

describe('row widgets', () => {
  it('the current rating star clears it, another star sets its number, and the row is not played', () => {
    const onSetRating = vi.fn();
    const onPlay = vi.fn();
    const track = makeTrack({ path: '/r.flac', title: 'Rated', rating: 3 });
    tracksView({ tracks: [track], totalTracks: 1, onSetRating, onPlay });
    fireEvent.click(screen.getByRole('button', { name: 'Clear 3 stars rating for Rated' }));
    fireEvent.click(screen.getByRole('button', { name: 'Set 2 stars rating for Rated' }));
    expect(onSetRating.mock.calls).toEqual([
      [track, null],
      [track, 2],
    ]);
    expect(onPlay).not.toHaveBeenCalled();
    expect(screen.getByText('Unplayed so far · Rated 3 stars')).toBeInTheDocument();
  });

  it.each([
    [0, 3, '1'],
    [97, 3, '3'],
    [10_000, 2, '5'],
  ])('rows from %s on: %s numbers in a column of %s digits, beside the artist and album', (pageStartIndex, count, digits) => {
    tracksView({ tracks: tracksOf(count), totalTracks: pageStartIndex + count, pageStartIndex });
    const list = document.querySelector('.track-list') as HTMLElement;
    expect(list.style.getPropertyValue('--track-index-digits')).toBe(digits);
    const numbers = Array.from(list.querySelectorAll('.track-row-main > .track-index .track-number-indicator-value'), (e) => e.textContent);
    expect(numbers).toEqual(Array.from({ length: count }, (_, i) => String(pageStartIndex + i + 1)));
    const context = list.querySelector('.track-context-wrap')!;
    expect(Array.from(context.children, (child) => child.className)).toEqual(['track-artist-wrap', 'track-album-wrap']);
  });

  it('draws the open BPM menu over the page, outside the rows, and keeps it open for a press inside it', () => {
    tracksView({ tracks: [makeTrack({ path: '/b.flac', title: 'Beat', bpm: 120 })], totalTracks: 1 });
    fireEvent.click(screen.getByRole('button', { name: /Open BPM correction options for Beat$/ }));
    const menu = screen.getByRole('menu', { name: 'BPM options for Beat' });
    expect(menu.parentElement).toBe(document.body);
    expect(document.querySelector('.track-list')!.contains(menu)).toBe(false);
    fireEvent.pointerDown(within(menu).getByRole('menuitem', { name: 'Halve to 60 BPM' }));
    expect(screen.getByRole('menu')).toBe(menu);
    fireEvent.pointerDown(document.querySelector('.track-title')!);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it.each([
    ['room below', { top: 100, bottom: 120, right: 700 }, null, { upward: false, style: { top: 126, right: 100, maxHeight: 466 } }],
    ['no room below', { top: 540, bottom: 560, right: 700 }, null, { upward: true, style: { bottom: 66, right: 100, maxHeight: 526 } }],
    [
      'a measured menu taller than the room below, which is still the larger side',
      { top: 270, bottom: 290, right: 700 },
      { offsetHeight: 300, offsetWidth: 200 },
      { upward: false, style: { top: 296, right: 100, maxHeight: 296 } },
    ],
    [
      'a chip at the window edge',
      { top: 100, bottom: 120, right: 798 },
      null,
      { upward: false, style: { top: 126, right: 8, maxHeight: 466 } },
    ],
    [
      'a chip too far left for the menu',
      { top: 100, bottom: 120, right: 150 },
      { offsetHeight: 200, offsetWidth: 240 },
      { upward: false, style: { top: 126, right: 552, maxHeight: 466 } },
    ],
  ])('places the BPM menu in an 800 × 600 window: %s', (_, chip, menu, placement) => {
    expect(menuPlacement(chip as DOMRect, menu as HTMLElement | null, { width: 800, height: 600 })).toEqual(placement);
  });

  it('keeps the BPM menu above the player bar floating over the window bottom', () => {
    // 250 px to the window's bottom would hold the menu, but the bar covers the last 112 px of them.
    const chip = { top: 330, bottom: 350, right: 700 } as DOMRect;
    expect(menuPlacement(chip, null, { width: 800, height: 600 }).upward).toBe(false);
    expect(menuPlacement(chip, null, { width: 800, height: 600 }, 488)).toEqual({
      upward: true,
      style: { bottom: 276, right: 100, maxHeight: 316 },
    });
  });

  it.each([
    ['tessan_only', 0, ['Set BPM…', 'Halve to 1 BPM', 'Double to 1 BPM', 'Reset to imported BPM'], 'Saving in Dusklane Audio Library only'],
    ['write_to_files', 120, ['Edit BPM…', 'Halve to 60 BPM', 'Double to 240 BPM'], 'Saving into music files'],
    ['tessan_only', null, ['Set BPM…', 'Halve BPM', 'Double BPM', 'Reset to imported BPM'], 'Saving in Dusklane Audio Library only'],
  ] as const)('in %s mode a BPM of %s offers %j', (mode, bpm, items, footnote) => {
    const onAdjust = vi.fn();
    const track = makeTrack({ path: '/b.flac', title: 'Beat', bpm });
    tracksView({ tracks: [track], totalTracks: 1, metadataEditMode: mode, onAdjustBpm: onAdjust });
    fireEvent.click(
      screen.getByRole('button', { name: bpm ? /^BPM 120, Lift\. Open BPM correction options for Beat$/ : 'Set BPM for Beat' }),
    );
    const menu = screen.getByRole('menu', { name: 'BPM options for Beat' });
    expect(
      within(menu)
        .getAllByRole('menuitem')
        .map((item) => item.textContent),
    ).toEqual(items);
    expect(menu).toHaveTextContent(footnote);
    const halve = within(menu).getByRole('menuitem', { name: /^Halve/ });
    if (bpm === null) expect(halve).toBeDisabled();
    else {
      fireEvent.click(halve);
      expect(onAdjust).toHaveBeenCalledWith(track, 'half');
      expect(screen.queryByRole('menu')).toBeNull();
    }
  });
});

it('the album grid explains an empty "unassigned" filter', () => {
  render(
    <AlbumsView
      albums={[]}
      sortValue="album"
      onSortChange={vi.fn()}
      sourceFilterValue="unassigned"
      sourceFilterOptions={[{ value: 'all', label: 'All sources', count: 0 }]}
      onSourceFilterChange={vi.fn()}
      onSelect={vi.fn()}
      onPlayAlbum={vi.fn()}
      onPlayNextAlbum={vi.fn()}
      onAddAlbumToQueue={vi.fn()}
    />,
  );
  expect(screen.getByRole('heading', { name: 'No unassigned albums' })).toBeInTheDocument();
  expect(screen.getByText('Albums with no source tag will appear here.')).toBeInTheDocument();
});

it.each([
  [3725, '1h 2m'],
  [59, '0 min'],
  [0, '—'],
])('album length of %s seconds reads %s', (seconds, text) => {
  expect(albumLengthText(seconds)).toBe(text);
});

describe('album screen', () => {
  const albumTrack = (disc: number | null, n: number, extra: Partial<Track> = {}) =>
    makeTrack({
      path: `/m/Blue/${disc}-${n}.flac`,
      title: `T${disc}-${n}`,
      album: 'Blue',
      artist: 'Nina',
      disc_number: disc,
      track_number: n,
      duration_seconds: 600,
      ...extra,
    });
  const key = 'Blue\0Nina\0folder:m/blue';

  function albumScreen(tracks: Track[], overrides: Partial<AlbumDetailViewProps> = {}) {
    const props: AlbumDetailViewProps = {
      album: 'Blue',
      albumKey: key,
      albumArtist: 'Nina',
      tracks,
      isMetadataRefreshing: false,
      currentPath: null,
      isPlaying: false,
      isCurrentAlbumCurrent: false,
      metadataEditMode: 'tessan_only',
      onBack: vi.fn(),
      onPlayTrack: vi.fn(),
      onPlayAlbumNext: vi.fn(),
      onAddAlbumToQueue: vi.fn(),
      onAddAlbumToPlaylist: vi.fn(),
      isBackendOfflineMode: false,
      isBpmAnalysisRunning: false,
      onAnalyzeBpm: vi.fn(),
      onEditGenre: vi.fn(),
      onEditSourceTags: vi.fn(),
      onRefreshMetadata: vi.fn(),
      onPlayAlbum: vi.fn(),
      onShuffleAlbum: vi.fn(),
      onOpenArtist: vi.fn(),
      ...overrides,
    };
    render(<AlbumDetailView {...props} />);
    return props;
  }

  it('groups discs under headings only when there are several, in album order', () => {
    albumScreen([albumTrack(2, 1), albumTrack(1, 2), albumTrack(1, 1)]);
    expect(screen.getAllByRole('heading', { level: 3 }).map((h) => h.textContent)).toEqual(['Disc 1', 'Disc 2']);
    expect([...document.querySelectorAll('.album-track-title')].map((e) => e.textContent)).toEqual(['T1-1', 'T1-2', 'T2-1']);
    expect(document.querySelector('.album-hero-line')).toHaveTextContent('3 tracks · 30 min');
  });

  it('a single-disc album has no heading; the genre editor gets the album genre and paths', () => {
    const props = albumScreen([albumTrack(null, 1, { genre: 'Jazz; Soul' }), albumTrack(null, 2, { genre: 'Jazz' })]);
    expect(screen.queryByRole('heading', { level: 3 })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Soul' }));
    expect(props.onEditGenre).toHaveBeenCalledWith('Jazz', ['Jazz', 'Jazz; Soul'], ['/m/Blue/null-1.flac', '/m/Blue/null-2.flac']);
  });

  it('offline mode disables BPM analysis and the description retry', async () => {
    albumScreen([albumTrack(1, 1)], { isBackendOfflineMode: true });
    expect(screen.getByRole('button', { name: 'BPM analysis offline' })).toBeDisabled();
    expect(await screen.findByRole('button', { name: 'Offline mode' })).toBeDisabled();
  });
});

describe('album badges', () => {
  // Each badge paints the accent through one picture: the invisible image that sizes it is also its mask.
  it.each([
    ['live', 'Live release', 'viewBox="0 0 100 48"'],
    ['Lossless', 'Lossless audio', 'viewBox="0 0 156 48"'],
    ['Remastered', 'Remastered', 'viewBox="0 0 48 48"'],
    ['vinyl', 'Vinyl rip', null],
  ])('%s is drawn once, masked by its own sizing picture', (badge, label, drawing) => {
    render(<AlbumBadges badges={[badge]} />);
    const art = screen.getByRole('img', { name: label }).querySelector('.album-badge-art') as HTMLElement;
    expect(art.children).toHaveLength(1);
    const sizing = art.firstElementChild as HTMLImageElement;
    expect(sizing.matches('img.album-badge-art-sizing')).toBe(true);
    expect(art.style.getPropertyValue('--badge-mask')).toBe(`url("${sizing.getAttribute('src')}")`);
    if (drawing) expect(decodeURIComponent(sizing.getAttribute('src')!)).toContain(drawing);
  });
});

describe('track rows', () => {
  it('keeps the row of a track that stays listed while a search narrows the list', () => {
    const tracks = tracksOf(3);
    const props = tracksView({ tracks, totalTracks: 3 });
    const row = () => screen.getByText(tracks[2].title, { selector: '.track-title' }).closest('.track-row');
    const before = row();
    // Rendered again into the same container, as the next keystroke does.
    const container = before!.closest('section.view')!.parentElement!;
    render(<TracksView {...props} tracks={[tracks[2]]} totalTracks={1} />, { container });
    expect(row()).toBe(before);
  });

  it('keys a track listed twice apart from itself', () => {
    const [track] = tracksOf(1);
    expect(trackRowKeys([track, makeTrack({ path: '/other' }), track])).toEqual([`${track.id}:0`, '/other:0', `${track.id}:1`]);
  });
});
