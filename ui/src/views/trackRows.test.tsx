import { act, fireEvent, render, screen } from '@testing-library/react';
import { createElement, useState } from 'react';
import { patchTracks } from '../library/edits';
import { AppStore, AppStoreContext, useStoreSelector } from '../state/appStore';
import { makeBootstrap, makeTrack } from '../test/fixtures';
import { TracksView, type TracksViewProps } from './TracksView';
import { SearchField } from './TrackRowActions';

// Each drawing of a row draws its cover: counting covers per path counts row drawings.
const covers = vi.hoisted(() => [] as string[]);
vi.mock('../components/CoverImage', async (original) => ({
  ...(await original<typeof import('../components/CoverImage')>()),
  CoverImage: ({ trackPath }: { trackPath: string }) => {
    covers.push(trackPath);
    return null;
  },
}));

// Drawings of the toolbar's search field and of every select (the filters, the sort and the page sizes).
const drawings = vi.hoisted(() => ({ search: 0, selects: 0 }));
vi.mock('./TrackRowActions', async (original) => {
  const actual = await original<typeof import('./TrackRowActions')>();
  return {
    ...actual,
    SearchField: (props: Parameters<typeof actual.SearchField>[0]) => {
      drawings.search += 1;
      return actual.SearchField(props);
    },
  };
});
vi.mock('../components/DropdownSelect', async (original) => {
  const actual = await original<typeof import('../components/DropdownSelect')>();
  return {
    ...actual,
    DropdownSelect: (props: Parameters<typeof actual.DropdownSelect>[0]) => {
      drawings.selects += 1;
      return createElement(actual.DropdownSelect, props);
    },
  };
});

const filledStars = (title: string) =>
  screen.getByRole('group', { name: `Rating for ${title}` }).querySelectorAll('.track-rating-star.is-filled').length;

const NO_OPTIONS: never[] = [];

const tracks = [0, 1, 2].map((i) => makeTrack({ path: `/m/${i}.flac`, title: `Song ${i}`, artist: 'Kid' }));

// New closures on every call, as the screen hook makes them.
const props = (overrides: Partial<TracksViewProps> = {}): TracksViewProps => ({
  tracks,
  totalTracks: tracks.length,
  currentPage: 1,
  pageCount: 1,
  pageStartIndex: 0,
  onPageChange: () => undefined,
  pageSize: 50,
  onPageSizeChange: () => undefined,
  search: '',
  onSearch: () => undefined,
  artistFilterValue: 'all',
  onArtistFilterChange: () => undefined,
  artistFilterOptions: NO_OPTIONS,
  genreFilterValue: 'all',
  onGenreFilterChange: () => undefined,
  genreFilterOptions: NO_OPTIONS,
  vibeFilterValue: 'all',
  onVibeFilterChange: () => undefined,
  vibeFilterOptions: NO_OPTIONS,
  yearFilterFromValue: 'all',
  onYearFilterFromChange: () => undefined,
  yearFilterToValue: 'all',
  onYearFilterToChange: () => undefined,
  yearFilterOptions: NO_OPTIONS,
  hasTrackFilters: false,
  onClearTrackFilters: () => undefined,
  currentPath: null,
  isPlaying: false,
  onPlay: () => undefined,
  onOpenArtist: () => undefined,
  onOpenAlbum: () => undefined,
  metadataEditMode: 'tessan_only',
  title: 'All tracks',
  subtitle: '',
  emptyTitle: '',
  emptyMessage: '',
  ...overrides,
});

describe('track rows', () => {
  beforeEach(() => void covers.splice(0));

  it.each<[string, Partial<TracksViewProps>, string[]]>([
    ['new closures only', {}, []],
    ['another playing track', { currentPath: '/m/1.flac' }, ['/m/1.flac']],
    ['a pending favourite', { pendingFavoritePaths: ['/m/2.flac'] }, ['/m/2.flac']],
    ['a queued track', { queuePaths: ['/m/0.flac'] }, ['/m/0.flac']],
    ['an edited track', { tracks: [tracks[0], { ...tracks[1], rating: 4 }, tracks[2]] }, ['/m/1.flac']],
    ['a narrowed list', { tracks: [tracks[0], tracks[2]], totalTracks: 2 }, ['/m/2.flac']],
    ['a later page', { pageStartIndex: 50 }, tracks.map((t) => t.path)],
  ])('are drawn again for %s only where it shows', (_, change, redrawn) => {
    const { rerender } = render(<TracksView {...props()} />);
    covers.splice(0);
    rerender(<TracksView {...props(change)} />);
    expect(covers).toEqual(redrawn);
  });

  it('draw only the row of a track whose rating changed in the store, and neither the toolbar nor the paging', () => {
    const store = new AppStore(makeBootstrap(tracks));
    // The list drawn from the store with new closures at every drawing, as the screen does.
    function Screen() {
      const list = useStoreSelector(store, (state) => state!.library.tracks);
      return <TracksView {...props({ tracks: list })} />;
    }
    render(<Screen />);
    covers.splice(0);
    Object.assign(drawings, { search: 0, selects: 0 });
    act(() => store.setState((state) => state && patchTracks(state, ['/m/1.flac'], { rating: 4 })));
    expect(covers).toEqual(['/m/1.flac']);
    expect(drawings).toEqual({ search: 0, selects: 0 });
    expect(filledStars('Song 1')).toBe(4);
  });

  it('follow their own record in the store while the list around them is not drawn again', () => {
    const store = new AppStore(makeBootstrap(tracks));
    render(
      <AppStoreContext.Provider value={store}>
        <TracksView {...props({ tracks: store.getState()!.library.tracks })} />
      </AppStoreContext.Provider>,
    );
    covers.splice(0);
    act(() => store.setState((state) => state && patchTracks(state, ['/m/2.flac'], { rating: 2, is_favorite: true })));
    act(() => store.setState((state) => state && patchTracks(state, ['/m/0.flac'], { rating: 5 })));
    expect(covers).toEqual(['/m/2.flac', '/m/0.flac']);
    expect([filledStars('Song 0'), filledStars('Song 1'), filledStars('Song 2')]).toEqual([5, 0, 2]);
    expect(screen.getByRole('button', { name: 'Remove Song 2 from favourites' })).toBeInTheDocument();
  });

  it('call the callbacks of the latest drawing, and show a button only while its callback is given', () => {
    const first = { onPlay: vi.fn(), onOpenArtist: vi.fn() };
    const { rerender } = render(<TracksView {...props(first)} />);
    expect(screen.queryByRole('button', { name: 'Add Song 0 to a playlist' })).toBeNull();
    const latest = { onPlay: vi.fn(), onOpenArtist: vi.fn(), onAddTrackToPlaylist: vi.fn() };
    rerender(<TracksView {...props(latest)} />);
    fireEvent.click(screen.getByText('Song 1'));
    fireEvent.click(screen.getAllByRole('button', { name: 'Kid' })[2]);
    fireEvent.click(screen.getByRole('button', { name: 'Add Song 0 to a playlist' }));
    expect(first.onPlay).not.toHaveBeenCalled();
    expect(first.onOpenArtist).not.toHaveBeenCalled();
    expect(latest.onPlay).toHaveBeenCalledWith(tracks[1]);
    expect(latest.onOpenArtist).toHaveBeenCalledWith('Kid');
    expect(latest.onAddTrackToPlaylist).toHaveBeenCalledWith(tracks[0]);
  });
});

describe('search field', () => {
  // A screen that takes the reported text over and can clear it from outside.
  function Screen({ onSearch }: { onSearch(text: string): void }) {
    const [search, setSearch] = useState('');
    return (
      <>
        <SearchField value={search} placeholder="Search" label="Search" onSearch={(text) => (onSearch(text), setSearch(text))} />
        <button type="button" onClick={() => setSearch('')}>
          Clear
        </button>
        <output>{search}</output>
      </>
    );
  }
  const field = () => screen.getByRole('searchbox', { name: 'Search' }) as HTMLInputElement;

  it('shows each keystroke, reports it, and follows a value set from outside', () => {
    const onSearch = vi.fn();
    render(<Screen onSearch={onSearch} />);
    for (const text of ['a', 'am', 'amb']) fireEvent.change(field(), { target: { value: text } });
    expect(onSearch.mock.calls.map(([text]) => text)).toEqual(['a', 'am', 'amb']);
    expect([field().value, screen.getByRole('status').textContent]).toEqual(['amb', 'amb']);
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(field().value).toBe('');
  });
});
