import { act, fireEvent, render, renderHook, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { installFakeBridge } from '../test/fakeBridge';
import { makeAppState, makeBootstrap, makeSettings, makeTrack } from '../test/fixtures';
import type { MetadataEditMode, OfflineDownloadEntry, Track } from '../types';
import { useJobEvents } from '../services/useJobEvents';
import { AppStore, useStoreSelector } from '../state/appStore';
import { useLibraryActions } from './useLibraryActions';
import { QuestionHost } from '../editors/questions';

const song = makeTrack({ path: '/m/A/1.flac', title: 'Song', bpm: 121, album: 'A', artist: 'Nina' });
const other = makeTrack({ path: '/m/A/2.flac', title: 'Other', album: 'A', artist: 'Nina' });

interface Options {
  mode?: MetadataEditMode;
  server?: boolean;
  downloads?: OfflineDownloadEntry[];
}

function setup(options: Options = {}) {
  const bridge = installFakeBridge();
  const statuses: string[] = [];
  const busy: (string | null)[] = [];
  const setSelectedAlbumKey = vi.fn();
  const reportBackendFailure = vi.fn();
  const clearSelection = vi.fn();
  const store = new AppStore(makeBootstrap([song, other]));
  const hook = renderHook(() => {
    const appState = useStoreSelector(store, (current) => current);
    const [offlineDownloads, setOfflineDownloads] = useState<OfflineDownloadEntry[]>(options.downloads ?? []);
    const jobs = useJobEvents();
    const { actions: commands, marks } = useLibraryActions({
      store,
      setStatus: (text) => statuses.push(text),
      setBusyLabel: (label) => busy.push(label),
      metadataEditMode: options.mode ?? 'tessan_only',
      isServerMode: options.server ?? false,
      pathIndex: new Map((appState?.library.tracks ?? []).map((t) => [t.path, t])),
      selectedPlaylist: { kind: 'manual', id: '7' },
      clearSelection,
      setSelectedAlbumKey,
      offlineDownloads,
      setOfflineDownloads,
      jobs,
      reportBackendFailure,
    });
    return { actions: { ...commands, ...marks }, commands, appState, jobs, offlineDownloads };
  });
  const track = (path: string) => hook.result.current.appState!.library.tracks.find((t) => t.path === path)!;
  return { bridge, statuses, busy, hook, track, setSelectedAlbumKey, reportBackendFailure, clearSelection };
}

const withTracks = (tracks: Track[]) => makeBootstrap(tracks);

describe('favourites and ratings', () => {
  it('show a favourite at once, disable the heart, and undo it when the call fails', async () => {
    const { bridge, hook, track, statuses } = setup();
    const call = bridge.defer('set_track_favorite');
    const first = hook.result.current.commands;
    let done!: Promise<void>;
    act(() => {
      done = hook.result.current.actions.toggleFavorite(song, true);
    });
    expect(track(song.path).is_favorite).toBe(true);
    expect(hook.result.current.actions.pendingFavoritePaths).toEqual([song.path]);
    await act(async () => {
      call.reject('Unable to reach Tessan backend route /api/tracks/favorite');
      await done;
    });
    expect(track(song.path).is_favorite).toBe(false);
    expect(hook.result.current.actions.pendingFavoritePaths).toEqual([]);
    // The actions were made once: neither the edit nor what was pending meanwhile made them anew.
    expect(hook.result.current.commands).toBe(first);
    expect(statuses).toEqual(['Unable to reach Dusklane Audio Library backend route /api/tracks/favorite']);
    expect(bridge.callsOf('set_track_favorite')).toEqual([{ path: song.path, favorite: true }]);
  });

  it.each([
    [null, 'Cleared rating · Song'],
    [1, 'Updated rating · Song · 1 star'],
    [3, 'Updated rating · Song · 3 stars'],
  ])('rating %s takes the answer and reports "%s"', async (rating, status) => {
    const { bridge, hook, track, statuses } = setup();
    bridge.answer('set_track_rating', withTracks([{ ...song, rating: rating ?? null }, other]));
    await act(() => hook.result.current.actions.setTrackRating(song, rating));
    expect(track(song.path).rating).toBe(rating);
    expect(statuses).toEqual([status]);
    expect(bridge.callsOf('set_track_rating')).toEqual([{ path: song.path, rating }]);
  });
});

describe('offline copies', () => {
  const entry = (path: string): OfflineDownloadEntry => ({
    track_path: path,
    local_path: `/cache${path}`,
    content_type: null,
    quality: 'original',
    file_size: 10,
    downloaded_at: '2026-01-01 00:00:00',
  });

  it('sends each album path once and reports the download', async () => {
    const { bridge, hook, statuses } = setup();
    bridge.handle('download_offline_tracks', ({ trackPaths }) => (trackPaths as string[]).map(entry));
    await act(() => hook.result.current.actions.changeAlbumOffline([other, song, other, song], true, 'A'));
    expect(bridge.callsOf('download_offline_tracks')).toEqual([{ trackPaths: [song.path, other.path] }]);
    expect(hook.result.current.offlineDownloads.map((e) => e.track_path)).toEqual([song.path, other.path]);
    expect(statuses).toEqual(['Downloaded for offline playback · A']);
    expect(hook.result.current.actions.pendingOfflinePaths).toEqual([]);
  });

  it('names each copy by its library track, else by the names it kept, else by its reference', () => {
    const kept = { ...entry('tessan-track:t01805'), title: 'Night Drive', artist: 'The Band', album: 'Late Hours' };
    const downloads = [
      { ...entry(song.path), title: 'Old name', artist: 'Old artist' },
      kept,
      { ...kept, track_path: 'tessan-track:t2', album: null },
      entry('tessan-track:t3'),
    ];
    const { hook } = setup({ downloads });
    expect([...hook.result.current.actions.offlineTrackDetails]).toEqual([
      [song.path, { title: 'Song', subtitle: 'Nina — A' }],
      ['tessan-track:t01805', { title: 'Night Drive', subtitle: 'The Band — Late Hours' }],
      ['tessan-track:t2', { title: 'Night Drive', subtitle: 'The Band' }],
      ['tessan-track:t3', { title: 'tessan-track:t3', subtitle: 'tessan-track:t3' }],
    ]);
  });

  it('says "copy" for one removal and "copies" for several', async () => {
    const { bridge, hook, statuses } = setup({ downloads: [entry(song.path), entry(other.path)] });
    let stored = [entry(song.path), entry(other.path)];
    bridge.handle(
      'remove_offline_tracks',
      ({ trackPaths }) => (stored = stored.filter((e) => !(trackPaths as string[]).includes(e.track_path))),
    );
    await act(() => hook.result.current.actions.removeOfflineTrack('/gone.flac'));
    expect(hook.result.current.offlineDownloads).toHaveLength(2);
    await act(() => hook.result.current.actions.clearOfflineDownloads());
    expect(statuses).toEqual(['Removed offline copy · Selected track', 'Removed offline copies · offline cache']);
    expect(bridge.callsOf('remove_offline_tracks')[1]).toEqual({ trackPaths: [song.path, other.path] });
  });
});

describe('quick BPM corrections', () => {
  it.each([
    ['half', 1, 1],
    ['half', 121, 61],
    ['double', 0.75, 1.5],
    ['double', 100, 200],
  ] as const)('in write-to-files mode, %s of %s stores %s', async (action, bpm, stored) => {
    const { bridge, hook, statuses } = setup({ mode: 'write_to_files' });
    bridge.answer('save_track_bpm', withTracks([song]));
    await act(() => hook.result.current.actions.adjustTrackBpm({ ...song, bpm }, action));
    expect(bridge.callsOf('save_track_bpm')).toEqual([{ path: song.path, bpm: stored, mode: 'write_to_files' }]);
    expect(statuses).toEqual(['Updated file BPM · Song']);
  });

  it.each([
    ['double', 0, 'No BPM available for this track'],
    ['reset', 120, 'Reset is only available while Dusklane Audio Library-only BPM edits are active'],
  ] as const)('in write-to-files mode, %s of %s fails without a call', async (action, bpm, status) => {
    const { bridge, hook, statuses } = setup({ mode: 'write_to_files' });
    await act(() => hook.result.current.actions.adjustTrackBpm({ ...song, bpm }, action));
    expect(bridge.calls).toEqual([]);
    expect(statuses).toEqual([status]);
    expect(hook.result.current.actions.pendingBpmPaths).toEqual([]);
  });

  it('in program-only mode lets the native side compute the value', async () => {
    const { bridge, hook, statuses } = setup();
    bridge.answer('adjust_track_bpm', withTracks([song]));
    await act(() => hook.result.current.actions.adjustTrackBpm(song, 'reset'));
    expect(bridge.callsOf('adjust_track_bpm')).toEqual([{ path: song.path, adjustment: 'reset' }]);
    expect(statuses).toEqual(['Reset BPM correction · Song']);
  });
});

describe('saved playlists', () => {
  const playlist = { id: '7', name: 'Road', track_paths: [], rule: null, created_at: '', updated_at: '' };

  // The question is the program's own dialog, titled by what it asks.
  async function answer(start: () => Promise<void>, title: string, reply: (dialog: HTMLElement) => void) {
    render(<QuestionHost />);
    let done!: Promise<void>;
    act(() => void (done = start()));
    reply(await screen.findByRole('dialog', { name: title }));
    await act(() => done);
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
  }
  const rename = (name: string | null) => (dialog: HTMLElement) => {
    const field = within(dialog).getByLabelText('Playlist name');
    expect(field).toHaveValue('Road');
    if (name === null) return fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    fireEvent.change(field, { target: { value: name } });
    fireEvent.keyDown(field, { key: 'Enter' });
  };

  it.each([[null], ['   '], ['Road']])('renaming to %j sends nothing', async (name) => {
    const { bridge, hook, statuses } = setup();
    await answer(() => hook.result.current.actions.renamePlaylist(playlist), 'Rename playlist', rename(name));
    expect(bridge.calls).toEqual([]);
    expect(statuses).toEqual([]);
  });

  it('renames with the trimmed name under a busy label', async () => {
    const { bridge, hook, statuses, busy } = setup();
    bridge.answer('rename_playlist', withTracks([]));
    await answer(() => hook.result.current.actions.renamePlaylist(playlist), 'Rename playlist', rename('  Night drive '));
    expect(bridge.callsOf('rename_playlist')).toEqual([{ playlistId: '7', name: 'Night drive' }]);
    expect(statuses).toEqual(['Renamed playlist · Night drive']);
    expect(busy).toEqual(['Renaming playlist…', null]);
  });

  it.each([
    ['Delete', true],
    ['Cancel', false],
  ])('deleting asks first; %s', async (button, deleted) => {
    const { bridge, hook, statuses, clearSelection } = setup();
    bridge.answer('delete_playlist', withTracks([]));
    await answer(
      () => hook.result.current.actions.deletePlaylist(playlist),
      'Delete playlist',
      (dialog) => {
        expect(dialog).toHaveTextContent('Delete "Road"?');
        fireEvent.click(within(dialog).getByRole('button', { name: button }));
      },
    );
    expect(bridge.callsOf('delete_playlist')).toHaveLength(deleted ? 1 : 0);
    expect(clearSelection).toHaveBeenCalledTimes(deleted ? 1 : 0);
    expect(statuses).toEqual(deleted ? ['Deleted playlist · Road'] : []);
  });
});

describe('album metadata refresh', () => {
  const result = (status: string) => ({
    status,
    album: 'A',
    album_artist: 'Nina',
    updated_track_count: 1,
    confidence: null,
    release_title: 'A (Remastered)',
    release_artist: null,
    source_url: null,
    message: 'Server says no',
    bootstrap: withTracks([song]),
  });

  it.each([
    ['matched', 'Metadata updated from MusicBrainz · 1 track refined', true],
    ['ambiguous', 'Multiple MusicBrainz releases looked plausible · imported tags left untouched', false],
    ['no_match', 'No confident MusicBrainz match found', false],
    ['error', 'Server says no', false],
  ])('%s', async (status, message, reselects) => {
    const { bridge, hook, statuses, setSelectedAlbumKey } = setup();
    bridge.answer('refresh_album_metadata_from_musicbrainz', result(status));
    await act(() => hook.result.current.actions.refreshAlbumMetadata('A', 'Nina', 'A\0Nina\0folder:m/a'));
    expect(statuses).toEqual(['Refreshing metadata for A', message]);
    if (reselects) expect(setSelectedAlbumKey).toHaveBeenCalledWith('A (Remastered)\0Nina\0folder:m/a');
    else expect(setSelectedAlbumKey).not.toHaveBeenCalled();
    expect(hook.result.current.actions.metadataRefreshAlbumKey).toBeNull();
  });

  it('a refresh that stopped part-way shows the library as the files now are', async () => {
    const { bridge, hook, statuses, track } = setup({ mode: 'write_to_files' });
    const stopped = 'Metadata refresh stopped at /m/A/2.flac: Unable to replace /m/A/2.flac. Changed: /m/A/1.flac.';
    bridge.fail('refresh_album_metadata_from_musicbrainz', stopped);
    bridge.answer('bootstrap_cached_app_state', makeAppState(withTracks([{ ...song, title: 'Retitled' }, other])));
    await act(() => hook.result.current.actions.refreshAlbumMetadata('A', 'Nina', 'A\0Nina\0folder:m/a'));
    expect(statuses).toEqual(['Refreshing metadata for A', stopped]);
    expect(track(song.path).title).toBe('Retitled');
    expect(hook.result.current.actions.metadataRefreshAlbumKey).toBeNull();
  });
});

describe('jobs', () => {
  it.each([
    ['status=429 Too Many Requests; Retry-After=120', 'throttled'],
    ['HTTP 401 Unauthorized', 'authentication'],
    ['ffmpeg exited with status 1', null],
  ])('a failed server-mode BPM run with "%s" suspends the heartbeat as %s', async (text, errorClass) => {
    const { bridge, hook, reportBackendFailure, statuses } = setup({ server: true });
    bridge.fail('run_bpm_analysis_for_tracks', text);
    await act(() => hook.result.current.actions.runBpmAnalysis([song, song], 'A'));
    expect(bridge.callsOf('run_bpm_analysis_for_tracks')).toEqual([{ trackPaths: [song.path] }]);
    expect(reportBackendFailure.mock.calls).toEqual(errorClass ? [[errorClass, text]] : []);
    expect(statuses).toEqual([text]);
    expect(hook.result.current.jobs.bpmRunning).toBe(false);
  });

  it('BPM analysis with no tracks only warns', async () => {
    const { bridge, hook, statuses } = setup();
    await act(() => hook.result.current.actions.runBpmAnalysis([], 'A'));
    expect(bridge.calls).toEqual([]);
    expect(statuses).toEqual(['No tracks are available for BPM analysis']);
  });

  it('loudness analysis in server mode calls nothing', async () => {
    const { bridge, hook, statuses } = setup({ server: true });
    await act(() => hook.result.current.actions.runLoudnessAnalysis());
    expect(bridge.calls).toEqual([]);
    expect(statuses).toEqual(['Dusklane Audio Library backend manages loudness analysis for this library']);
  });

  it('a failed maintenance run is written into its log', async () => {
    const { bridge, hook, statuses } = setup();
    bridge.fail('run_maintenance', 'Selected folder does not exist');
    await act(() => hook.result.current.actions.runMaintenance());
    const log = hook.result.current.jobs.maintenanceLog;
    expect(log).toHaveLength(2);
    expect(log[0]).toMatch(/^\[.+\] Queued maintenance run…$/);
    expect(log[1]).toMatch(/\] Maintenance failed · Selected folder does not exist$/);
    expect(statuses).toEqual(['Selected folder does not exist']);
    expect(hook.result.current.jobs.maintenanceRunning).toBe(false);
  });

  it('adds a folder chosen in the dialog and ignores a cancelled one', async () => {
    const { bridge, hook, statuses } = setup();
    const open = vi.fn().mockResolvedValueOnce(null).mockResolvedValueOnce('/music/new');
    bridge.shim.dialog.open = open;
    bridge.answer('scan_library', { ...withTracks([song, other]), settings: makeSettings() });
    await act(() => hook.result.current.actions.addFolder());
    expect(bridge.calls).toEqual([]);
    await act(() => hook.result.current.actions.addFolder());
    expect(open).toHaveBeenCalledWith({ directory: true });
    expect(bridge.callsOf('scan_library')).toEqual([{ folder: '/music/new' }]);
    expect(statuses).toEqual(['Scanning /music/new', 'Imported 2 tracks']);
  });

  it('copies loudness failures one per line, and does nothing without any', async () => {
    const { hook, statuses } = setup();
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.assign(navigator, { clipboard: { writeText } });
    await act(() => hook.result.current.actions.copyLoudnessFailures());
    expect(writeText).not.toHaveBeenCalled();
    act(() =>
      hook.result.current.jobs.setLoudnessFailures([
        { path: '/a.flac', reason: 'bad header' },
        { path: '/b.flac', reason: '' },
      ]),
    );
    await act(() => hook.result.current.actions.copyLoudnessFailures());
    expect(writeText).toHaveBeenCalledWith('/a.flac — bad header\n/b.flac');
    expect(statuses).toEqual(['Copied 2 failed file paths']);
  });
});

describe('server edit notices', () => {
  it('show the text and, when the server library was cached again, take it over', async () => {
    const { bridge, track, statuses } = setup({ server: true });
    bridge.answer('bootstrap_cached_app_state', makeAppState(withTracks([{ ...song, genre: 'Ambient' }, other])));
    await act(async () => {
      bridge.emit('backend-edit-notice', {
        message: 'The album genre of "A" was not saved on the Tessan backend: Tessan backend request failed.',
        libraryChanged: true,
      });
      await Promise.resolve();
    });
    expect(statuses).toEqual([
      'The album genre of "A" was not saved on the Dusklane Audio Library backend: Dusklane Audio Library backend request failed.',
    ]);
    expect(track(song.path).genre).toBe('Ambient');
  });

  it('keep the library shown when only the reload after a saved change failed', async () => {
    const { bridge, hook, statuses } = setup({ server: true });
    const shown = hook.result.current.appState;
    await act(async () => {
      bridge.emit('backend-edit-notice', {
        message: 'Saved on the Tessan backend, but the library could not be reloaded',
        libraryChanged: false,
      });
      await Promise.resolve();
    });
    expect(statuses).toEqual(['Saved on the Dusklane Audio Library backend, but the library could not be reloaded']);
    expect(bridge.callsOf('bootstrap_cached_app_state')).toEqual([]);
    expect(hook.result.current.appState).toBe(shown);
  });
});
