import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { makeBootstrap, makePlaylist, makeTrack } from '../test/fixtures';
import type { BootstrapPayload, MetadataEditMode } from '../types';
import { availableGenres, availableSourceTags } from '../library/libraryIndex';
import { AppStore, useStoreSelector } from '../state/appStore';
import { EditorDialogs, findCreatedPlaylist, useEditors, type EditorCommands, type Editors } from './useEditors';
import type { ComposerInputs } from './composer';
import { recordTap, tappedBpm } from './BpmEditor';
import { useSuggestedName } from './PlaylistDialogs';
import { datedPlaylistName } from './ModalFrame';
import userEvent from '@testing-library/user-event';
import { renderHook } from '@testing-library/react';

const nina = makeTrack({ path: '/m/Blue/1.flac', title: 'One', artist: 'Nina', album: 'Blue', genre: 'Jazz' });
const nina2 = makeTrack({ path: '/m/Blue/2.flac', title: 'Two', artist: 'Nina', album: 'Blue', genre: 'Soul' });
const otis = makeTrack({ path: '/m/Dock/1.flac', title: 'Dock', artist: 'Otis', album: 'Dock', genre: 'Soul' });
const library = [nina, nina2, otis];

interface Harness {
  bridge: FakeBridge;
  editors: () => EditorCommands;
  state: () => BootstrapPayload;
  statuses: string[];
  selected: { playlist: string | null; albumKey: string | null };
}

function setup(mode: MetadataEditMode = 'tessan_only', bootstrap = makeBootstrap(library)): Harness {
  const bridge = installFakeBridge();
  const statuses: string[] = [];
  const selected = { playlist: null as string | null, albumKey: 'Blue\0Nina\0folder:m/blue' as string | null };
  let editors!: Editors;
  let state!: BootstrapPayload;
  const store = new AppStore(bootstrap);
  function Host() {
    const appState = useStoreSelector(store, (current) => current);
    const [busyLabel, setBusyLabel] = useState<string | null>(null);
    const [albumKey, setAlbumKey] = useState(selected.albumKey);
    selected.albumKey = albumKey;
    state = appState!;
    editors = useEditors({
      store,
      setStatus: (text) => statuses.push(text),
      setBusyLabel,
      metadataEditMode: mode,
      selectPlaylist: (_kind, id) => (selected.playlist = id),
      selectedAlbumKey: albumKey,
      setSelectedAlbumKey: setAlbumKey,
      setPendingBpmPaths: () => undefined,
    });
    const tracks = appState!.library.tracks;
    return (
      <EditorDialogs
        editors={editors}
        busyLabel={busyLabel}
        metadataEditMode={mode}
        playlists={appState!.playlists}
        availableGenres={() => availableGenres(tracks)}
        availableSourceTags={() => availableSourceTags(tracks, [])}
        currentPath={null}
      />
    );
  }
  render(<Host />);
  return { bridge, editors: () => editors.commands, state: () => state, statuses, selected };
}

const view = (overrides: Partial<ComposerInputs> = {}): ComposerInputs => ({
  libraryTracks: library,
  trackSort: 'title',
  view: 'tracks',
  listedTracks: [...library].sort((a, b) => a.title.localeCompare(b.title)),
  currentPlaylist: null,
  artistTrackFilter: null,
  artistTrackFilterMode: 'all',
  artistFilter: 'all',
  genreFilter: 'all',
  search: '',
  hasTrackFilters: false,
  trackFilterSummary: null,
  viewRule: null,
  ...overrides,
});

const nameField = () => screen.getByRole('textbox', { name: /Name/ }) as HTMLInputElement;
const flush = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));

describe('playlist composer', () => {
  it('offers only the filtered library when the view is the whole library', () => {
    const h = setup();
    act(() => h.editors().openComposer(view()));
    expect(screen.getAllByRole('radio')).toHaveLength(1);
    expect(screen.getByRole('radio')).toBeChecked();
    expect(nameField().value).toBe('Filtered mix');
    expect(screen.getByText('3 tracks will be saved · Any artist · Any genre.')).toBeInTheDocument();
  });

  it('offers a typed search first, with its rule, and reports an auto playlist', async () => {
    const h = setup();
    const rule = {
      kind: 'filtered_library' as const,
      search: 'one',
      artist: null,
      genre: null,
      vibe: null,
      year_from: null,
      year_to: null,
    };
    act(() => h.editors().openComposer(view({ search: ' one ', listedTracks: [nina], viewRule: rule })));
    const radios = screen.getAllByRole('radio');
    expect(radios.map((r) => r.closest('label')!.textContent)).toEqual([
      'Search: one1 matching track',
      'Filtered libraryBuild a playlist from artist and genre filters.',
    ]);
    expect(radios[0]).toBeChecked();
    expect(nameField().value).toBe('one mix');
    fireEvent.click(screen.getByRole('checkbox', { name: /Auto-update this playlist/ }));
    h.bridge.answer('create_playlist', makeBootstrap(library, { playlists: [makePlaylist({ id: '9', name: 'one mix', rule })] }));
    fireEvent.click(screen.getByRole('button', { name: 'Create playlist' }));
    await flush();
    expect(h.bridge.callsOf('create_playlist')).toEqual([{ name: 'one mix', trackPaths: [nina.path], rule }]);
    expect(h.statuses).toEqual(['Saved auto playlist · one mix']);
    expect(h.selected.playlist).toBe('9');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('follows the artist and genre with its suggestion until the user types a name, and restores it when cleared', () => {
    const h = setup();
    act(() => h.editors().openComposer(view({ artistFilter: 'Nina' })));
    expect(nameField().value).toBe('Nina mix');
    expect(screen.queryByRole('checkbox')).toBeNull();
    fireEvent.change(nameField(), { target: { value: 'Evening' } });
    act(() => h.editors().openComposer(view({ artistFilter: 'Nina', genreFilter: 'Soul' })));
    expect(nameField().value).toBe('Nina · Soul mix');
    expect(screen.getByText('1 track will be saved · Nina · Soul.')).toBeInTheDocument();
    fireEvent.change(nameField(), { target: { value: 'Evening' } });
    fireEvent.change(nameField(), { target: { value: '' } });
    expect(nameField().value).toBe('Nina · Soul mix');
  });

  it('keeps a typed name when the suggestion changes', () => {
    const hook = renderHook(({ suggestion }) => useSuggestedName(suggestion, 'state'), { initialProps: { suggestion: 'Nina mix' } });
    act(() => hook.result.current[1]('Evening'));
    hook.rerender({ suggestion: 'Nina · Jazz mix' });
    expect(hook.result.current[0]).toBe('Evening');
    act(() => hook.result.current[1]('Nina · Jazz mix'));
    hook.rerender({ suggestion: 'Nina · Soul mix' });
    expect(hook.result.current[0]).toBe('Nina · Soul mix');
  });

  it('reports an empty library instead of opening', () => {
    const h = setup();
    act(() => h.editors().openComposer(view({ libraryTracks: [] })));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(h.statuses).toEqual(['No tracks available to turn into a playlist yet']);
  });
});

describe('add to playlist', () => {
  it('without tracks shows only the create section and creates an empty playlist', async () => {
    const h = setup();
    act(() => h.editors().openAddToPlaylist([]));
    const dialog = screen.getByRole('dialog', { name: 'New playlist' });
    expect(within(dialog).queryByText('Add to an existing playlist')).toBeNull();
    expect(within(dialog).getByText('Create an empty playlist')).toBeInTheDocument();
    fireEvent.change(within(dialog).getByRole('textbox'), { target: { value: 'Later' } });
    h.bridge.answer('create_playlist', makeBootstrap(library, { playlists: [makePlaylist({ id: '3', name: 'Later' })] }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Create playlist' }));
    await flush();
    expect(h.bridge.callsOf('create_playlist')).toEqual([{ name: 'Later', trackPaths: [], rule: null }]);
  });

  it('lists only hand-made playlists and opens the one tracks were added to; a failure keeps the dialog', async () => {
    const road = makePlaylist({ id: '7', name: 'Road', track_paths: ['/x'] });
    const auto = makePlaylist({
      id: '8',
      name: 'Auto',
      rule: { kind: 'filtered_library', search: 'a', artist: null, genre: null, vibe: null, year_from: null, year_to: null },
    });
    const h = setup('tessan_only', makeBootstrap(library, { playlists: [road, auto] }));
    act(() => h.editors().openAddToPlaylist([nina, nina], 'Blue', 'Blue picks'));
    const dialog = screen.getByRole('dialog', { name: 'Add to playlist' });
    expect(dialog).toHaveTextContent('1 item ready to add · Blue');
    expect(within(dialog).queryByText('Auto')).toBeNull();
    h.bridge.fail('append_tracks_to_playlist', 'Playlist not found');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add here' }));
    await flush();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    h.bridge.answer('append_tracks_to_playlist', makeBootstrap(library, { playlists: [road] }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add here' }));
    await flush();
    expect(h.bridge.callsOf('append_tracks_to_playlist')[1]).toEqual({ playlistId: '7', trackPaths: [nina.path] });
    expect(h.statuses).toEqual(['Playlist not found', 'Added to playlist · Road']);
    expect(h.selected.playlist).toBe('7');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('finds the new playlist by name and latest update', () => {
    const older = makePlaylist({ id: '2', name: 'Mix', updated_at: '2026-01-01 10:00:00' });
    const newer = makePlaylist({ id: '1', name: 'Mix', updated_at: '2026-01-02 10:00:00' });
    const tie = makePlaylist({ id: '5', name: 'Mix', updated_at: '2026-01-02 10:00:00' });
    expect(findCreatedPlaylist([older, newer, tie, makePlaylist({ id: '9', name: 'Other', updated_at: '2027' })], 'Mix')).toBe(tie);
  });
});

describe('pre-filled playlist names', () => {
  it.each([
    ['the new-playlist dialog', (h: Harness) => h.editors().openAddToPlaylist([]), datedPlaylistName()],
    ['the add-to-playlist dialog', (h: Harness) => h.editors().openAddToPlaylist([nina], 'Blue', 'Blue picks'), 'Blue picks'],
    ['the playlist composer', (h: Harness) => h.editors().openComposer(view({ artistFilter: 'Nina' })), 'Nina mix'],
  ])('%s opens with its name selected, so typing replaces it', async (_label, open, name) => {
    const user = userEvent.setup();
    const h = setup();
    act(() => void open(h));
    const field = screen.getByDisplayValue(name) as HTMLInputElement;
    expect(field).toHaveFocus();
    expect([field.selectionStart, field.selectionEnd]).toEqual([0, name.length]);
    await user.keyboard('Late shift');
    expect(field.value).toBe('Late shift');
  });
});

describe('album genre editor', () => {
  const target = { album: 'Blue', albumArtist: 'Nina', trackPaths: [nina.path, nina2.path] };

  it('adds typed genres in display form, removes the last on Backspace, and saves them joined', async () => {
    const h = setup();
    act(() => h.editors().openGenreEditor({ ...target, currentGenre: null, suggestedGenres: [] }));
    const input = screen.getByRole('textbox', { name: 'Genres for every track on this album' });
    fireEvent.change(input, { target: { value: 'hip-hop, Jazz' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(screen.getByText('Dusklane Audio Library will save this as: Hip Hop; Jazz')).toBeInTheDocument();
    fireEvent.keyDown(input, { key: 'Backspace' });
    expect(screen.getByText('Dusklane Audio Library will save this as: Hip Hop')).toBeInTheDocument();
    h.bridge.answer('save_album_genre', makeBootstrap(library));
    fireEvent.click(screen.getByRole('button', { name: 'Save in Dusklane Audio Library' }));
    await flush();
    expect(h.bridge.callsOf('save_album_genre')).toEqual([
      { album: 'Blue', albumArtist: 'Nina', trackPaths: target.trackPaths, genre: 'Hip Hop', mode: 'tessan_only' },
    ]);
  });

  it('clearing sends null, empties the genres at once, and a failure brings them back', async () => {
    const h = setup('write_to_files');
    const call = h.bridge.defer('save_album_genre');
    act(() => h.editors().openGenreEditor({ ...target, currentGenre: 'Jazz', suggestedGenres: ['Jazz', 'Soul'] }));
    fireEvent.click(screen.getByRole('button', { name: 'Clear file genres' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(
      h
        .state()
        .library.tracks.slice(0, 2)
        .map((t) => t.genre),
    ).toEqual([null, null]);
    expect(h.statuses).toEqual(['Cleared genres · Blue']);
    expect(h.bridge.callsOf('save_album_genre')[0]).toMatchObject({ genre: null, mode: 'write_to_files' });
    await act(async () => call.reject('Unable to write tags'));
    expect(
      h
        .state()
        .library.tracks.slice(0, 2)
        .map((t) => t.genre),
    ).toEqual(['Jazz', 'Soul']);
    expect(h.statuses).toEqual(['Cleared genres · Blue', 'Unable to write tags']);
  });
});

describe('album source-tag editor', () => {
  it('stores equivalent tags once, sets the vinyl flag and follows the album to its new key', async () => {
    const loose = makeTrack({ path: 'loose.flac', title: 'Loose', album: 'Loose', artist: 'Nina' });
    const h = setup('tessan_only', makeBootstrap([loose]));
    act(() =>
      h
        .editors()
        .openSourceTagEditor({ album: 'Loose', albumArtist: 'Nina', trackPaths: [loose.path], currentTags: [], suggestedTags: [] }),
    );
    const input = screen.getByRole('textbox', { name: 'Source tags for every track on this album' });
    fireEvent.change(input, { target: { value: 'vinyl; Vinyl Rip' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    h.bridge.defer('save_album_source_tags');
    fireEvent.click(screen.getByRole('button', { name: 'Save in Dusklane Audio Library' }));
    expect(h.bridge.callsOf('save_album_source_tags')[0]).toMatchObject({ sourceTags: ['vinyl-rip'] });
    expect(h.state().library.tracks[0]).toMatchObject({ source_tags: ['vinyl-rip'], is_vinyl_rip: true });
    expect(h.selected.albumKey).toBe('Loose\0Nina\0source:vinyl-rip');
    expect(h.statuses).toEqual(['Saved Dusklane Audio Library source tags · Loose']);
  });
});

describe('BPM editor', () => {
  it.each([
    ['four taps 500 ms apart', [0, 500, 1000, 1500], 120],
    ['a pause over 2.6 s starts a new series', [0, 500, 1000, 3700, 4200], 120],
    ['one tap gives nothing', [0], null],
  ])('%s', (_label, times, bpm) => {
    const taps = times.reduce<number[]>((list, t) => recordTap(list, t), []);
    expect(tappedBpm(taps)).toBe(bpm);
  });

  it('keeps only the last eight taps', () => {
    const taps = Array.from({ length: 9 }, (_, i) => i * 400).reduce<number[]>((list, t) => recordTap(list, t), []);
    expect(taps).toEqual([400, 800, 1200, 1600, 2000, 2400, 2800, 3200]);
  });

  it('taps on Space outside the field, not inside it, and saves the tapped value', async () => {
    vi.useFakeTimers();
    const h = setup();
    const track = { ...nina, bpm: null };
    act(() => h.editors().openBpmEditor(track));
    const field = screen.getByRole('textbox', { name: 'One' });
    fireEvent.keyDown(field, { code: 'Space', key: ' ' });
    expect(screen.getByText('No taps captured yet')).toBeInTheDocument();
    (document.activeElement as HTMLElement).blur();
    for (let i = 0; i < 4; i += 1) {
      fireEvent.keyDown(window, { code: 'Space', key: ' ' });
      act(() => vi.advanceTimersByTime(500));
    }
    expect(screen.getByText('120 BPM')).toBeInTheDocument();
    expect(screen.getByText('4 taps captured')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Use tapped BPM' }));
    h.bridge.answer('save_track_bpm', makeBootstrap(library));
    fireEvent.click(screen.getByRole('button', { name: 'Save BPM' }));
    vi.useRealTimers();
    await flush();
    expect(h.bridge.callsOf('save_track_bpm')).toEqual([{ path: nina.path, bpm: 120, mode: 'tessan_only' }]);
    expect(h.statuses).toEqual(['Saved BPM correction · One']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
