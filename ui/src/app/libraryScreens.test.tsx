// The library screens as the application draws them: navigation into a screen and the round trip
// of its actions through the native commands.
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { App } from './App';
import { installFakeBridge, type FakeBridge } from '../test/fakeBridge';
import { makeAppState, makeBootstrap, makePlaylist, makeTrack } from '../test/fixtures';
import type { BootstrapPayload } from '../types';

const blue1 = makeTrack({ path: '/m/Blue/1.flac', title: 'Morning', album: 'Blue', artist: 'Nina', track_number: 1 });
const blue2 = makeTrack({ path: '/m/Blue/2.flac', title: 'Evening', album: 'Blue', artist: 'Nina', track_number: 2 });
const other = makeTrack({ path: '/m/Dock/1.flac', title: 'Dock', album: 'Dock', artist: 'Otis' });
const road = makePlaylist({ id: '7', name: 'Road', track_paths: [other.path] });

function startApp(bootstrap: BootstrapPayload): FakeBridge {
  const bridge = installFakeBridge();
  bridge.answer('bootstrap_cached_app_state', makeAppState(bootstrap));
  bridge.answer('get_runtime_info', { app_version: '1.0.0', loudness_analysis_version: 2, bpm_analysis_version: 1 });
  bridge.answer('list_offline_downloads', []);
  bridge.answer('get_missing_library_roots', []);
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
  for (const command of [
    'get_cover_art',
    'get_album_info',
    'refresh_album_info',
    'get_artist_image',
    'peek_artist_image',
    'refresh_artist_image',
    'get_artist_info',
    'refresh_artist_info',
  ]) {
    bridge.answer(command, null);
  }
  bridge.handle('save_playback_session', ({ session }) => session);
  render(<App />);
  return bridge;
}

const settle = () => act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
const sidebar = () => within(document.querySelector('.sidebar') as HTMLElement);

it('adding a track to a playlist from the album screen opens the whole playlist', async () => {
  const bridge = startApp(makeBootstrap([blue1, blue2, other], { playlists: [road] }));
  await screen.findByText('Local-first player');
  fireEvent.click(sidebar().getByRole('button', { name: /Albums/ }));
  fireEvent.click(await screen.findByText('Blue', { selector: '.card-title' }));
  expect(await screen.findByRole('heading', { name: 'Blue', level: 1 })).toBeInTheDocument();
  fireEvent.click(screen.getByRole('button', { name: 'Add Evening to a playlist' }));
  const dialog = screen.getByRole('dialog', { name: 'Add to playlist' });
  expect(within(dialog).getByRole('textbox')).toHaveValue('Blue picks');
  bridge.answer(
    'append_tracks_to_playlist',
    makeBootstrap([blue1, blue2, other], { playlists: [{ ...road, track_paths: [other.path, blue2.path] }] }),
  );
  fireEvent.click(within(dialog).getByRole('button', { name: 'Add here' }));
  await settle();
  expect(bridge.callsOf('append_tracks_to_playlist')).toEqual([{ playlistId: '7', trackPaths: [blue2.path] }]);
  expect(screen.queryByRole('dialog')).toBeNull();
  expect(screen.getByRole('heading', { name: 'Road', level: 1 })).toBeInTheDocument();
  expect([...document.querySelectorAll('.track-list .track-title')].map((e) => e.textContent)).toEqual(['Dock', 'Evening']);
});

it('a failed favourite on the album screen fills the heart at once and empties it again', async () => {
  const bridge = startApp(makeBootstrap([blue1, blue2]));
  await screen.findByText('Local-first player');
  fireEvent.click(sidebar().getByRole('button', { name: /Albums/ }));
  fireEvent.click(await screen.findByText('Blue', { selector: '.card-title' }));
  const call = bridge.defer('set_track_favorite');
  fireEvent.click(await screen.findByRole('button', { name: 'Mark Morning as favourite' }));
  const heart = screen.getByRole('button', { name: 'Remove Morning from favourites' });
  expect(heart).toBeDisabled();
  await act(async () => call.reject('Unable to reach Tessan backend route /api/tracks/favorite'));
  expect(screen.getByRole('button', { name: 'Mark Morning as favourite' })).toBeEnabled();
  expect(document.querySelector('.toast-layer')).toHaveTextContent(
    'Unable to reach Dusklane Audio Library backend route /api/tracks/favorite',
  );
});

it('the sidebar opens an empty new playlist, and a settings choice is saved as a whole record', async () => {
  const bridge = startApp(makeBootstrap([blue1]));
  bridge.handle('save_settings', ({ settings }) => settings);
  await screen.findByText('Local-first player');
  fireEvent.click(sidebar().getByRole('button', { name: '+ New playlist' }));
  const dialog = screen.getByRole('dialog', { name: 'New playlist' });
  expect(within(dialog).getByText('Create an empty playlist')).toBeInTheDocument();
  fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
  expect(screen.queryByRole('dialog')).toBeNull();

  fireEvent.click(sidebar().getByRole('button', { name: /Settings/ }));
  fireEvent.click(await screen.findByRole('button', { name: 'Write to files' }));
  await settle();
  const [saved] = bridge.callsOf('save_settings');
  expect(saved.settings).toMatchObject({ metadata_edit_mode: 'write_to_files', library_roots: ['/music'] });
  expect(await screen.findByText('Update the embedded genre and BPM tags so other apps see the same edits too.')).toBeInTheDocument();
});
