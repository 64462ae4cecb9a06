// The server block of the library tab: address and credentials, the connection check, the migration of
// local state, and what the server reported.
import { useCallback, useEffect, useReducer, useRef, type KeyboardEvent } from 'react';
import type { BackendFeedback } from '../../connection/connectionCells';
import type { AppSettings, TessanBackendMigrationReport, TessanBackendStatus } from '../../types';
import { Figures, Row } from './settingsParts';

export interface BackendBlockState {
  status: TessanBackendStatus | null;
  migrationReport: TessanBackendMigrationReport | null;
  checking: boolean;
  migrating: boolean;
  feedback: BackendFeedback | null;
  onCheck(): void;
  onMigrate(): void;
}

function backendNote(address: string, user: string, password: string, status: TessanBackendStatus | null): string {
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

export interface BackendBlockProps {
  settings: AppSettings;
  onChange(settings: AppSettings): void;
  backend: BackendBlockState;
}

type BackendField = 'tessan_backend_url' | 'tessan_backend_username' | 'tessan_backend_password';

// How each field's text is stored: the address and the user name trimmed, the password as typed; empty is null.
const STORED_FORM: Record<BackendField, (text: string) => string | null> = {
  tessan_backend_url: (text) => text.trim() || null,
  tessan_backend_username: (text) => text.trim() || null,
  tessan_backend_password: (text) => text || null,
};

/**
 * The server fields' texts while they are typed. A keystroke changes only the field; the typed texts are
 * saved together when a field loses the focus, on Enter, before a check and when the block goes away,
 * so no request and no save ever carries a half-typed value.
 */
function useBackendDrafts(settings: AppSettings, onChange: (settings: AppSettings) => void) {
  const drafts = useRef<Partial<Record<BackendField, string>>>({});
  const latest = useRef({ settings, onChange });
  latest.current = { settings, onChange };
  const [, redraw] = useReducer((n: number) => n + 1, 0);

  const commit = useCallback(() => {
    const typed = Object.entries(drafts.current) as [BackendField, string][];
    if (typed.length === 0) return;
    drafts.current = {};
    redraw();
    const { settings: current, onChange: save } = latest.current;
    const next = { ...current };
    for (const [field, text] of typed) next[field] = STORED_FORM[field](text);
    if (typed.some(([field]) => next[field] !== current[field])) save(next);
  }, []);
  useEffect(() => commit, [commit]);

  const field = (name: BackendField) => ({
    value: drafts.current[name] ?? settings[name] ?? '',
    onChange: (e: { currentTarget: HTMLInputElement }) => {
      drafts.current = { ...drafts.current, [name]: e.currentTarget.value };
      redraw();
    },
    onBlur: commit,
    onKeyDown: (e: KeyboardEvent<HTMLInputElement>) => {
      if (e.key === 'Enter') commit();
    },
  });
  return { field, commit };
}

export function BackendBlock({ settings, onChange, backend }: BackendBlockProps) {
  const { status, migrationReport: report } = backend;
  const { field, commit } = useBackendDrafts(settings, onChange);
  const addressField = field('tessan_backend_url');
  const userField = field('tessan_backend_username');
  const passwordField = field('tessan_backend_password');
  const [address, user, password] = [addressField.value, userField.value, passwordField.value];
  const canCheck = address.trim() !== '' && user.trim() !== '' && password.trim() !== '' && !user.includes(':') && !backend.checking;
  const canMigrate = canCheck && Boolean(status?.enabled) && !backend.migrating;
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
        {...UNCORRECTED}
        {...addressField}
      />
      <input
        type="text"
        aria-label="Backend username"
        placeholder="dusklane audio backend username"
        autoComplete="username"
        {...UNCORRECTED}
        {...userField}
      />
      <input
        type="password"
        aria-label="Backend password"
        placeholder="dusklane audio backend password"
        autoComplete="current-password"
        {...UNCORRECTED}
        {...passwordField}
      />
      <div className="settings-actions">
        <button
          type="button"
          className="ghost-button"
          disabled={!canCheck}
          onClick={() => {
            commit();
            backend.onCheck();
          }}
        >
          {backend.checking ? 'Checking…' : 'Check backend'}
        </button>
        <button
          type="button"
          className="ghost-button"
          disabled={!canMigrate}
          onClick={() => {
            commit();
            backend.onMigrate();
          }}
        >
          {backend.migrating ? 'Migrating…' : 'Migrate local state'}
        </button>
      </div>
      <p className="settings-note">{backendNote(address, user, password, status)}</p>
      <p className="settings-note">
        This pass migrates playlists, track favourites and history, metadata caches, loudness-analysis data, and the shared playback session
        into the backend.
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
          {status.configured_roots.length > 0 && (
            <ul className="settings-roots" aria-label="Backend roots">
              {status.configured_roots.map((root) => (
                <li key={root}>
                  <code>{root}</code>
                </li>
              ))}
            </ul>
          )}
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
