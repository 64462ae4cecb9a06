// The migration of local state from the server block, through the real connection logic.
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { useEffect, useState } from 'react';
import { idlePlayerLink } from '../../connection/links';
import { useBackendConnection } from '../../connection/useBackendConnection';
import { installFakeBridge, type FakeBridge } from '../../test/fakeBridge';
import { makeAppState, makeBootstrap, makeSettings } from '../../test/fixtures';
import type { BootstrapPayload, TessanBackendMigrationReport, TessanBackendStatus } from '../../types';
import { BackendBlock } from './BackendBlock';

// Local-folder mode with a server configured: the migration's usual starting point, and no heartbeat runs.
const SETTINGS = makeSettings({
  library_source: 'local_folders',
  tessan_backend_url: 'http://127.0.0.1:2104',
  tessan_backend_username: 'ana',
  tessan_backend_password: 'pw',
});

const status = (enabled: boolean): TessanBackendStatus => ({
  url: 'http://127.0.0.1:2104',
  reachable: true,
  enabled,
  mode: 'local',
  scanning: false,
  roots_configured: 1,
  configured_roots: ['/srv/music'],
  track_count: 12,
  album_count: 3,
  artist_count: 2,
  last_scan_status: null,
  library_change: null,
  error: null,
});

const report: TessanBackendMigrationReport = {
  backend_status: status(true),
  root_mappings: [{ sourcePrefix: '/home/ana/Music', targetPrefix: '/srv/music' }],
  unmapped_roots: ['/mnt/usb/Records', '/tmp/x'],
  import_summary: {
    source_database_path: '/home/ana/.local/share/dusklane/library.sqlite',
    playlists_imported: 2,
    playlist_tracks_imported: 7,
    playlist_tracks_missing: 1,
    artist_images_imported: 0,
    artist_infos_imported: 4,
    album_infos_imported: 5,
    album_primary_genres_imported: 0,
    track_metadata_overrides_imported: 3,
    track_metadata_overrides_missing: 0,
    track_loudness_imported: 6,
    track_loudness_missing: 0,
    track_app_state_imported: 12,
    track_app_state_missing: 2,
    playback_session_imported: true,
    playback_session_tracks_missing: 0,
  },
};

function renderBackendBlock(fake: FakeBridge) {
  const setStatus = vi.fn();
  const busyLabels: (string | null)[] = [];
  function Host() {
    const [appState, setAppState] = useState<BootstrapPayload | null>(null);
    const backend = useBackendConnection({
      appState,
      setAppState,
      setStatus,
      setBusyLabel: (label) => busyLabels.push(label),
      clearStartupError: () => undefined,
      player: idlePlayerLink,
    });
    const { connection } = backend;
    useEffect(() => connection.applyBootstrapPayload(makeAppState(makeBootstrap([], { settings: SETTINGS }))), [connection]);
    if (!appState) return null;
    return (
      <BackendBlock
        settings={appState.settings}
        onChange={() => undefined}
        backend={{
          status: backend.backendStatus,
          migrationReport: backend.backendMigrationReport,
          checking: backend.backendStatusBusy,
          migrating: backend.backendMigrationBusy,
          feedback: backend.backendFeedback,
          onCheck: () => void connection.checkBackend(),
          onMigrate: () => void connection.migrateLocalState(),
        }}
      />
    );
  }
  render(<Host />);
  fake.answer('list_offline_downloads', []);
  return { setStatus, busyLabels };
}

const button = (name: string) => screen.getByRole('button', { name });

async function checkBackend(fake: FakeBridge, enabled: boolean) {
  fake.answer('get_tessan_backend_status', status(enabled));
  fireEvent.click(await screen.findByRole('button', { name: 'Check backend' }));
  await screen.findByRole('heading', { name: enabled ? 'Backend ready' : 'Backend reachable' });
}

describe('migrating local state from the settings', () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
  });

  it('unlocks after a check finds the server enabled, then shows what the server imported', async () => {
    const { setStatus, busyLabels } = renderBackendBlock(fake);
    expect(await screen.findByRole('button', { name: 'Migrate local state' })).toBeDisabled();
    await checkBackend(fake, true);
    expect(button('Migrate local state')).toBeEnabled();

    const pending = fake.defer('migrate_desktop_state_to_tessan_backend');
    fireEvent.click(button('Migrate local state'));
    expect(await screen.findByRole('button', { name: 'Migrating…' })).toBeDisabled();
    expect(screen.getByRole('status')).toHaveTextContent('Migrating local Dusklane Audio Library state to the backend…');
    await act(async () => pending.resolve(report));

    expect(fake.callsOf('migrate_desktop_state_to_tessan_backend')).toEqual([{ backendUrl: 'http://127.0.0.1:2104' }]);
    const box = screen.getByRole('heading', { name: 'Latest migration' }).parentElement as HTMLElement;
    const figure = (label: string) => within(box).getByText(label).nextElementSibling;
    expect(within(box).getByText('/home/ana/.local/share/dusklane/library.sqlite')).toBeInTheDocument();
    expect(
      [figure('Playlists'), figure('Playlist misses'), figure('Track state'), figure('Loudness rows')].map((dd) => dd?.textContent),
    ).toEqual(['2', '1', '12', '6']);
    expect(figure('Playback session')).toHaveTextContent('Imported');
    expect(box).toHaveTextContent('Desktop root /home/ana/Music → Backend root /srv/music');
    expect(box).toHaveTextContent('Unmapped local roots will need manual attention: /mnt/usb/Records, /tmp/x');
    expect(screen.getByRole('status')).toHaveTextContent('Local Dusklane Audio Library state migrated to the backend.');
    expect(setStatus).toHaveBeenLastCalledWith('Migrated desktop state · 2 playlists, 12 track-state rows, 6 loudness rows');
    expect(busyLabels.slice(-2)).toEqual(['Migrating to Dusklane Audio Library backend…', null]);
    expect(button('Migrate local state')).toBeEnabled();
  });

  it.each([
    [
      'the server refuses',
      'The configured Tessan backend is not enabled for local library mode',
      'The configured Dusklane Audio Library backend is not enabled for local library mode',
    ],
    [
      'the server answers an error page',
      'Tessan backend request failed. [route=/api/tessan/import/desktop-state; status=502 Bad Gateway]',
      'Dusklane Audio Library backend request failed. [route=/api/tessan/import/desktop-state; status=502 Bad Gateway]',
    ],
  ])('reports a failure when %s and can be run again', async (_, failure, shown) => {
    const { setStatus } = renderBackendBlock(fake);
    await checkBackend(fake, true);
    fake.fail('migrate_desktop_state_to_tessan_backend', failure);
    fireEvent.click(button('Migrate local state'));
    expect(await screen.findByText(shown)).toHaveClass('is-error');
    expect(setStatus).toHaveBeenLastCalledWith(shown);
    expect(screen.queryByRole('heading', { name: 'Latest migration' })).not.toBeInTheDocument();

    fake.answer('migrate_desktop_state_to_tessan_backend', report);
    fireEvent.click(button('Migrate local state'));
    await screen.findByRole('heading', { name: 'Latest migration' });
    expect(fake.callsOf('migrate_desktop_state_to_tessan_backend')).toHaveLength(2);
  });

  it('stays locked while the server is reachable but not enabled', async () => {
    renderBackendBlock(fake);
    await checkBackend(fake, false);
    expect(button('Migrate local state')).toBeDisabled();
    expect(
      screen.getByText('Migrate local state stays disabled until the backend responds successfully from Check backend.'),
    ).toBeInTheDocument();
  });
});
