// The server block of the library tab: address and credentials, the connection check, the migration of
// local state, and what the server reported.
import type { BackendFeedback } from '../../app/backendConnection';
import type { AppSettings, TessanBackendMigrationReport, TessanBackendStatus } from '../../types';
import { Figures, Row } from './settingsParts';

export interface ServerConnectionState {
  status: TessanBackendStatus | null;
  migrationReport: TessanBackendMigrationReport | null;
  checking: boolean;
  migrating: boolean;
  feedback: BackendFeedback | null;
  onCheck(): void;
  onMigrate(): void;
}

function serverNote(address: string, user: string, password: string, status: TessanBackendStatus | null): string {
  if (address.trim() === '') {
    return 'Enter an origin only. Public access must use the configured HTTPS hostname; direct backend ports are for trusted LAN access only.';
  }
  if (user.includes(':')) return 'HTTP Basic usernames cannot contain a colon. Use an account name without “:”.';
  if (user.trim() === '' || password.trim() === '') {
    return 'Enter the username and password created in the web player before checking the connection. Complete initial setup locally, or use the backend’s one-time setup token.';
  }
  if (status?.enabled) return 'Backend API verified. Authenticated audio playback is checked separately when each track opens.';
  return 'Check the backend first. Migration unlocks after Dusklane Audio Library confirms the backend is ready.';
}

const UNCORRECTED = { spellCheck: false, autoCapitalize: 'off', autoCorrect: 'off' } as const;

export interface ServerConnectionProps {
  settings: AppSettings;
  onChange(settings: AppSettings): void;
  backend: ServerConnectionState;
}

export function ServerConnection({ settings, onChange, backend }: ServerConnectionProps) {
  const { status, migrationReport: report } = backend;
  const address = settings.tessan_backend_url ?? '';
  const user = settings.tessan_backend_username ?? '';
  const password = settings.tessan_backend_password ?? '';
  const canCheck = address.trim() !== '' && user.trim() !== '' && password.trim() !== '' && !user.includes(':') && !backend.checking;
  const canMigrate = canCheck && Boolean(status?.enabled) && !backend.migrating;
  const orNull = (text: string) => (text === '' ? null : text);
  const summary = report?.import_summary;
  return (
    <Row
      label="dusklane audio backend"
      hints={[
        'Connect over a LAN origin or the hardened public HTTPS hostname, check that the backend is reachable, and migrate your existing desktop library state into it.',
      ]}
    >
      <input
        type="url"
        aria-label="Backend address"
        placeholder="https://music.example.com or http://192.168.1.20:2104"
        value={address}
        {...UNCORRECTED}
        onChange={(e) => onChange({ ...settings, tessan_backend_url: orNull(e.currentTarget.value.trim()) })}
      />
      <input
        type="text"
        aria-label="Backend username"
        placeholder="dusklane audio backend username"
        autoComplete="username"
        value={user}
        {...UNCORRECTED}
        onChange={(e) => onChange({ ...settings, tessan_backend_username: orNull(e.currentTarget.value.trim()) })}
      />
      <input
        type="password"
        aria-label="Backend password"
        placeholder="dusklane audio backend password"
        autoComplete="current-password"
        value={password}
        {...UNCORRECTED}
        onChange={(e) => onChange({ ...settings, tessan_backend_password: orNull(e.currentTarget.value) })}
      />
      <div className="settings-actions">
        <button type="button" className="ghost-button" disabled={!canCheck} onClick={backend.onCheck}>
          {backend.checking ? 'Checking…' : 'Check backend'}
        </button>
        <button type="button" className="ghost-button" disabled={!canMigrate} onClick={backend.onMigrate}>
          {backend.migrating ? 'Migrating…' : 'Migrate local state'}
        </button>
      </div>
      <p className="settings-note">{serverNote(address, user, password, status)}</p>
      <p className="settings-note">
        This pass migrates playlists, track favourites and history, metadata caches, loudness-analysis data, and the shared playback session into
        the backend.
      </p>
      {backend.feedback && (
        <p className={`settings-status is-${backend.feedback.tone}`} role="status">
          {backend.feedback.message}
        </p>
      )}
      {!status?.enabled && address.trim() !== '' && (
        <p className="settings-note">Migrate local state stays disabled until the backend responds successfully from Check backend.</p>
      )}
      {status && (
        <div className="settings-box">
          <h4>{status.enabled ? 'Backend ready' : 'Backend reachable'}</h4>
          <p className="muted">{status.url}</p>
          <Figures
            items={[
              ['Mode', status.mode ?? 'Unknown'],
              ['Roots', status.roots_configured],
              ['Tracks', status.track_count ?? '—'],
              ['Albums', status.album_count ?? '—'],
              ['Artists', status.artist_count ?? '—'],
            ]}
          />
          {status.configured_roots.map((root) => (
            <code key={root}>{root}</code>
          ))}
          {status.last_scan_status && <p className="muted">Last backend scan: {status.last_scan_status}</p>}
        </div>
      )}
      {report && summary && (
        <div className="settings-box">
          <h4>Latest migration</h4>
          <p className="muted">{summary.source_database_path ?? 'Desktop library.sqlite'}</p>
          <Figures
            items={[
              ['Playlists', summary.playlists_imported],
              ['Playlist misses', summary.playlist_tracks_missing],
              ['Track state', summary.track_app_state_imported],
              ['Track-state misses', summary.track_app_state_missing],
              ['Overrides', summary.track_metadata_overrides_imported],
              ['Loudness rows', summary.track_loudness_imported],
              ['Artist images', summary.artist_images_imported],
              ['Artist info', summary.artist_infos_imported],
              ['Album info', summary.album_infos_imported],
              ['Playback session', summary.playback_session_imported ? 'Imported' : 'Skipped'],
            ]}
          />
          {report.root_mappings.map((mapping) => (
            <p key={`${mapping.sourcePrefix}→${mapping.targetPrefix}`} className="settings-mapping">
              Desktop root <code>{mapping.sourcePrefix}</code> → Backend root <code>{mapping.targetPrefix}</code>
            </p>
          ))}
          {report.unmapped_roots.length > 0 && (
            <p className="settings-note">Unmapped local roots will need manual attention: {report.unmapped_roots.join(', ')}</p>
          )}
        </div>
      )}
    </Row>
  );
}
