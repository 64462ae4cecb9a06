// The settings screen: every change hands App a whole new settings record, saved at once.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { normalizeAccentColor } from '../app/theme';
import type { BackendFeedback } from '../app/useBackendConnection';
import type { LoudnessFailure } from '../app/useJobEvents';
import { formatBytes } from '../library/model';
import type {
  AnalysisProgress,
  AppSettings,
  OfflineDownloadEntry,
  OfflineDownloadProgress,
  RuntimeInfo,
  TessanBackendMigrationReport,
  TessanBackendStatus,
} from '../types';
import {
  EDIT_MODE_OPTIONS,
  EQUALIZER_BAND_LABELS,
  EQUALIZER_LIMIT_DB,
  EQUALIZER_PRESET_OPTIONS,
  LEVELING_OPTIONS,
  LIBRARY_SOURCE_OPTIONS,
  QUALITY_OPTIONS,
  THEME_OPTIONS,
  clampGain,
  formatStoredTime,
  fractionOf,
  gainText,
  normalizeEqualizerBands,
  shownCurve,
  type SettingOption,
} from './settingsModel';
import '../styles/views.css';

export interface SettingsViewProps {
  settings: AppSettings;
  currentAccentColor: string;
  busy: boolean;
  maintenanceBusy: boolean;
  maintenanceLog: readonly string[];
  loudnessAnalysisBusy: boolean;
  loudnessAnalysisLog: readonly string[];
  loudnessAnalysisProgress: AnalysisProgress | null;
  loudnessAnalysisFailures: readonly LoudnessFailure[];
  missingLibraryRoots: readonly string[];
  backendStatus: TessanBackendStatus | null;
  backendMigrationReport: TessanBackendMigrationReport | null;
  backendStatusBusy: boolean;
  backendMigrationBusy: boolean;
  backendFeedback: BackendFeedback | null;
  offlineDownloads: readonly OfflineDownloadEntry[];
  offlineDownloadProgress: OfflineDownloadProgress | null;
  offlineDownloadCurrentLabel: string | null;
  offlineTrackDetails: ReadonlyMap<string, { title: string; subtitle: string }>;
  runtimeInfo: RuntimeInfo | null;
  onChange(settings: AppSettings): void;
  onAddFolder(): void;
  onRemoveRoot(root: string): void;
  onMaintenance(): void;
  onLoudnessAnalysis(): void;
  onCopyLoudnessFailures(): void;
  onCheckBackend(): void;
  onMigrateBackend(): void;
  onRemoveOfflineTrack(trackPath: string): void;
  onClearOfflineDownloads(): void;
}

type Tab = 'library' | 'playback' | 'appearance';
const OFFLINE_LIST_LIMIT = 12;
const grouped = (n: number) => n.toLocaleString();

export function SettingsView(props: SettingsViewProps) {
  const [tab, setTab] = useState<Tab>('library');
  const server = props.settings.library_source === 'tessan_backend';
  const tabs: { id: Tab; label: string; description: string }[] = [
    { id: 'library', label: 'Library', description: 'Backend mode, offline cache, metadata, and maintenance' },
    {
      id: 'playback',
      label: 'Playback',
      description: server ? 'Streaming quality, downloads, equalizer, and listening controls' : 'Equalizer, loudness analysis, and listening controls',
    },
    { id: 'appearance', label: 'Appearance', description: 'Theme and accent color' },
  ];
  return (
    <section className="view settings-view">
      <header className="view-header">
        <div>
          <p className="view-eyebrow">App</p>
          <h1 className="view-title">Settings</h1>
        </div>
      </header>
      <div className="settings-tabs" role="tablist" aria-label="Settings categories">
        {tabs.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            aria-selected={tab === t.id}
            className={`settings-tab${tab === t.id ? ' is-active' : ''}`}
            onClick={() => setTab(t.id)}
          >
            <span className="settings-tab-label">{t.label}</span>
            <span className="settings-tab-description">{t.description}</span>
          </button>
        ))}
      </div>
      {tab === 'library' && <LibraryTab {...props} server={server} />}
      {tab === 'playback' && <PlaybackTab {...props} server={server} />}
      {tab === 'appearance' && <AppearanceTab {...props} />}
    </section>
  );
}

function Section({ title, intro, children }: { title: string; intro: string; children: ReactNode }) {
  return (
    <section className="settings-section">
      <h2 className="section-title">{title}</h2>
      <p className="muted settings-intro">{intro}</p>
      {children}
    </section>
  );
}

function Row({ label, hints, children }: { label: string; hints: (string | null)[]; children?: ReactNode }) {
  return (
    <div className="settings-row">
      <div className="settings-row-copy">
        <h3 className="settings-row-label">{label}</h3>
        {hints.filter(Boolean).map((hint) => (
          <p key={hint} className="muted settings-row-hint">
            {hint}
          </p>
        ))}
      </div>
      {children && <div className="settings-row-control">{children}</div>}
    </div>
  );
}

/** A row of buttons, the stored one marked; pressing any button saves its value. */
function Choice<T>({ options, value, onPick, withNote = false }: { options: SettingOption<T>[]; value: T; onPick(value: T): void; withNote?: boolean }) {
  const note = options.find((o) => o.value === value)?.hint;
  return (
    <>
      <div className="settings-choice" role="group">
        {options.map((option) => (
          <button
            key={String(option.value)}
            type="button"
            className={`settings-choice-button${option.value === value ? ' is-active' : ''}`}
            aria-pressed={option.value === value}
            title={option.hint}
            onClick={() => onPick(option.value)}
          >
            {option.label}
          </button>
        ))}
      </div>
      {withNote && note && <p className="settings-note">{note}</p>}
    </>
  );
}

function AppearanceTab({ settings, currentAccentColor, onChange }: SettingsViewProps) {
  const custom = normalizeAccentColor(settings.accent_color);
  const shown = custom ?? currentAccentColor;
  return (
    <Section title="Appearance" intro="Choose how Dusklane Audio Library should look while you browse and listen.">
      <Row label="Theme" hints={['Match the system or lock the app to light or dark mode.']}>
        <Choice options={THEME_OPTIONS} value={settings.theme} onPick={(theme) => onChange({ ...settings, theme })} />
      </Row>
      <Row
        label="Accent color"
        hints={['Pick a custom accent for playback controls, buttons, queue highlights, and selection states across Dusklane Audio Library.']}
      >
        <input
          type="color"
          aria-label="Accent color"
          value={shown}
          onChange={(e) => onChange({ ...settings, accent_color: normalizeAccentColor(e.currentTarget.value) })}
        />
        <span className="settings-accent-value">{shown.toUpperCase()}</span>
        <span className="muted">{settings.accent_color ? 'Custom accent active' : 'Using theme default'}</span>
        <button type="button" className="ghost-button" disabled={!settings.accent_color} onClick={() => onChange({ ...settings, accent_color: null })}>
          Reset
        </button>
      </Row>
    </Section>
  );
}

function PlaybackTab(props: SettingsViewProps & { server: boolean }) {
  const { settings, onChange, server } = props;
  return (
    <>
      {server && (
        <Section title="Audio quality" intro="Choose separate quality levels for live backend playback and music saved to this computer.">
          <Row label="Streaming" hints={['Applies immediately to the active backend queue and to everything you play next.']}>
            <Choice options={QUALITY_OPTIONS} value={settings.playback_quality} withNote onPick={(q) => onChange({ ...settings, playback_quality: q })} />
          </Row>
          <Row
            label="Downloads"
            hints={['Used for tracks and albums you save for offline listening. Existing copies keep their current quality until downloaded again.']}
          >
            <Choice options={QUALITY_OPTIONS} value={settings.download_quality} withNote onPick={(q) => onChange({ ...settings, download_quality: q })} />
          </Row>
        </Section>
      )}
      <Section title="Equalizer" intro="Shape playback with quick presets that apply immediately through mpv.">
        <Equalizer settings={settings} onChange={onChange} />
      </Section>
      <Section title="Playback" intro="Dusklane Audio Library plays through mpv and applies listening preferences during playback.">
        <Row
          label="Volume leveling"
          hints={[
            server
              ? 'Use loudness values supplied by Dusklane Audio Library backend to nudge mixed queues toward a steadier loudness without changing your main listening volume.'
              : 'Analyze your library once, then let Dusklane Audio Library nudge mixed queues toward a steadier loudness without changing your main listening volume.',
          ]}
        >
          <Choice
            options={LEVELING_OPTIONS}
            value={settings.volume_leveling_enabled}
            onPick={(on) => onChange({ ...settings, volume_leveling_enabled: on })}
          />
        </Row>
        {!server && <LoudnessJob {...props} />}
        <Row
          label="mpv"
          hints={['Dusklane Audio Library uses its bundled mpv on Windows. On other desktop platforms, install mpv and make sure it is available on PATH.']}
        />
      </Section>
    </>
  );
}

/** Keys whose release on a slider commits the working gains. */
const COMMIT_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

function Equalizer({ settings, onChange }: Pick<SettingsViewProps, 'settings' | 'onChange'>) {
  const manual = settings.equalizer_preset === 'manual';
  const stored = normalizeEqualizerBands(settings.equalizer_bands);
  const storedKey = stored.join(',');
  const [working, setWorking] = useState(stored);
  // Any save of the bands or the preset resets the working copy; an uncommitted drag is dropped.
  useEffect(() => setWorking(normalizeEqualizerBands(settings.equalizer_bands)), [storedKey, settings.equalizer_preset]); // eslint-disable-line react-hooks/exhaustive-deps
  const curve = manual ? working : shownCurve(settings.equalizer_preset, stored);

  const choosePreset = (preset: string) =>
    onChange(
      preset === 'manual'
        ? { ...settings, equalizer_preset: 'manual', equalizer_bands: shownCurve(settings.equalizer_preset, stored) }
        : { ...settings, equalizer_preset: preset as AppSettings['equalizer_preset'] },
    );
  const commit = () => {
    if (!manual || working.every((gain, i) => gain === stored[i])) return;
    onChange({ ...settings, equalizer_preset: 'manual', equalizer_bands: [...working] });
  };

  return (
    <>
      <Row label="Preset" hints={['Choose a curve for the current session and future playback.']}>
        <Choice options={EQUALIZER_PRESET_OPTIONS} value={settings.equalizer_preset} onPick={choosePreset} />
      </Row>
      <Row
        label="10-Band Curve"
        hints={[
          manual
            ? 'Manual mode is live. Drag the bands to sculpt the current EQ curve.'
            : 'This graph reflects the selected preset. Switch to Manual to unlock the sliders and tweak from this shape.',
        ]}
      >
        <div className="equalizer-graph" role="img" aria-label="10 band equalizer curve">
          {EQUALIZER_BAND_LABELS.map((label, i) => {
            const gain = curve[i];
            const height = `${(Math.abs(gain) / EQUALIZER_LIMIT_DB) * 50}%`;
            return (
              <div key={label} className="equalizer-band">
                <span className="equalizer-gain">{gainText(gain)}</span>
                <div className="equalizer-track">
                  <div className={`equalizer-bar ${gain >= 0 ? 'is-up' : 'is-down'}`} style={{ height }} />
                  <input
                    type="range"
                    className="equalizer-slider"
                    min={-EQUALIZER_LIMIT_DB}
                    max={EQUALIZER_LIMIT_DB}
                    step={0.1}
                    value={gain}
                    disabled={!manual}
                    aria-label={`${label} hertz`}
                    onChange={(e) => {
                      const value = clampGain(Number(e.currentTarget.value));
                      setWorking((gains) => gains.map((g, j) => (j === i ? value : g)));
                    }}
                    onPointerUp={commit}
                    onKeyUp={(e) => COMMIT_KEYS.has(e.key) && commit()}
                    onBlur={commit}
                  />
                </div>
                <span className="equalizer-label">{label}</span>
              </div>
            );
          })}
        </div>
      </Row>
    </>
  );
}

function Console({ lines, empty, busy }: { lines: readonly string[]; empty: string; busy: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.scrollTop = ref.current.scrollHeight;
  }, [lines]);
  return (
    <div ref={ref} className="settings-console" aria-live="polite" aria-busy={busy}>
      {lines.length === 0 ? <p className="muted">{empty}</p> : lines.map((line, i) => <p key={i}>{line}</p>)}
    </div>
  );
}

function JobButton({ label, runningLabel, running, disabled, onClick }: { label: string; runningLabel: string; running: boolean; disabled: boolean; onClick(): void }) {
  return (
    <button type="button" className="primary-button" disabled={disabled} onClick={onClick}>
      {running ? (
        <>
          <span className="is-spinning" aria-hidden="true">
            ↻
          </span>{' '}
          {runningLabel}
        </>
      ) : (
        label
      )}
    </button>
  );
}

const lastRunText = (stamp: string | null, none: string) => {
  const formatted = formatStoredTime(stamp);
  return formatted ? `Last run ${formatted}` : none;
};

function ProgressBar({ fraction }: { fraction: number }) {
  return (
    <div className="settings-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(fraction * 100)}>
      <div className="settings-progress-fill" style={{ width: `${fraction * 100}%` }} />
    </div>
  );
}

function Figures({ items }: { items: [string, ReactNode][] }) {
  return (
    <dl className="settings-figures">
      {items.map(([label, value]) => (
        <div key={label} className="settings-figure">
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}

function LoudnessJob(props: SettingsViewProps) {
  const progress = props.loudnessAnalysisProgress;
  const fraction = progress ? fractionOf(progress.processed_tracks, progress.total_tracks) : 0;
  return (
    <Row
      label="Loudness analysis"
      hints={[
        'Runs a local FFmpeg pass across your library, stores LUFS and peak data in Dusklane Audio Library’s database, and only re-checks files that changed.',
        'It keeps running while you browse or play music. The first pass can take a while on larger libraries, but later runs only revisit changed files.',
        'If Dusklane Audio Library upgrades its loudness-analysis method, one run may intentionally refresh older cached results across the library.',
      ]}
    >
      <JobButton label="Analyze library" runningLabel="Analyzing loudness…" running={props.loudnessAnalysisBusy} disabled={props.busy} onClick={props.onLoudnessAnalysis} />
      <p className="muted">{lastRunText(props.settings.last_loudness_analysis_at, 'No loudness analysis recorded yet.')}</p>
      {progress && (
        <div className="settings-job-progress">
          <p>
            {`${grouped(progress.processed_tracks)} / ${grouped(progress.total_tracks)} tracks checked`}{' '}
            <span>{progress.total_tracks > 0 ? `${Math.round(fraction * 100)}% complete` : 'Ready'}</span>
          </p>
          <ProgressBar fraction={fraction} />
          <Figures
            items={[
              ['Analyzed', progress.analyzed_tracks],
              ['Fresh', progress.unchanged_tracks],
              ['Missing', progress.missing_tracks],
              ['Failed', progress.failed_tracks],
            ]}
          />
        </div>
      )}
      <Console lines={props.loudnessAnalysisLog} empty="No loudness analysis yet. The next run will stream its progress here." busy={props.loudnessAnalysisBusy} />
      {props.loudnessAnalysisFailures.length > 0 && (
        <div className="settings-failures">
          <h4>Failed files</h4>
          <p className="muted">Dusklane Audio Library skipped these files during analysis. They can still stay in your library.</p>
          <button type="button" className="ghost-button" onClick={props.onCopyLoudnessFailures}>
            Copy failed paths
          </button>
          <ul>
            {props.loudnessAnalysisFailures.map((failure) => (
              <li key={failure.path}>
                <code>{failure.path}</code>
                <p className="muted">{failure.reason}</p>
              </li>
            ))}
          </ul>
        </div>
      )}
    </Row>
  );
}

function LibraryTab(props: SettingsViewProps & { server: boolean }) {
  const { settings, onChange, server } = props;
  const showsOfflineCache = server || props.offlineDownloads.length > 0 || props.offlineDownloadProgress !== null;
  return (
    <>
      <Section title="Metadata edits" intro="Choose whether genre and BPM changes should stay inside Dusklane Audio Library or update the files themselves.">
        <Row label="Save mode" hints={['Dusklane Audio Library will only show the currently selected behavior inside genre and BPM editors.']}>
          <Choice options={EDIT_MODE_OPTIONS} value={settings.metadata_edit_mode} withNote onPick={(mode) => onChange({ ...settings, metadata_edit_mode: mode })} />
        </Row>
      </Section>
      <Section title="Library" intro="Keep your library database in sync without touching the underlying audio files.">
        <Row
          label="Library source"
          hints={['Choose whether this desktop app should stay local-first or prepare for a shared dusklane audio backend library.']}
        >
          <Choice options={LIBRARY_SOURCE_OPTIONS} value={settings.library_source} withNote onPick={(source) => onChange({ ...settings, library_source: source })} />
        </Row>
        {server && <ServerBlock {...props} />}
        {showsOfflineCache && <OfflineCache {...props} server={server} />}
        <Folders {...props} />
        <Row label="Maintenance" hints={['Rescans watched folders for changes and removes dotfile entries from the library only.']}>
          <JobButton label="Run maintenance" runningLabel="Running maintenance…" running={props.maintenanceBusy} disabled={props.busy} onClick={props.onMaintenance} />
          <p className="muted">{lastRunText(settings.last_maintenance_at, 'No maintenance run recorded yet.')}</p>
          <Console lines={props.maintenanceLog} empty="No maintenance run yet. The next run will stream its progress here." busy={props.maintenanceBusy} />
        </Row>
      </Section>
    </>
  );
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

function ServerBlock(props: SettingsViewProps) {
  const { settings, onChange, backendStatus: status, backendMigrationReport: report } = props;
  const address = settings.tessan_backend_url ?? '';
  const user = settings.tessan_backend_username ?? '';
  const password = settings.tessan_backend_password ?? '';
  const canCheck = address.trim() !== '' && user.trim() !== '' && password.trim() !== '' && !user.includes(':') && !props.backendStatusBusy;
  const canMigrate = canCheck && Boolean(status?.enabled) && !props.backendMigrationBusy;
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
        <button type="button" className="ghost-button" disabled={!canCheck} onClick={props.onCheckBackend}>
          {props.backendStatusBusy ? 'Checking…' : 'Check backend'}
        </button>
        <button type="button" className="ghost-button" disabled={!canMigrate} onClick={props.onMigrateBackend}>
          {props.backendMigrationBusy ? 'Migrating…' : 'Migrate local state'}
        </button>
      </div>
      <p className="settings-note">{serverNote(address, user, password, status)}</p>
      <p className="settings-note">
        This pass migrates playlists, track favourites and history, metadata caches, loudness-analysis data, and the shared playback session into
        the backend.
      </p>
      {props.backendFeedback && (
        <p className={`settings-status is-${props.backendFeedback.tone}`} role="status">
          {props.backendFeedback.message}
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

function OfflineCache(props: SettingsViewProps & { server: boolean }) {
  const { offlineDownloads: entries, offlineDownloadProgress: progress } = props;
  const storage = entries.reduce((sum, entry) => sum + (entry.file_size ?? 0), 0);
  const running = progress?.status === 'running';
  const download = progress?.operation === 'download';
  const fraction = progress ? fractionOf(progress.completed_tracks, progress.total_tracks) : 0;
  let note: string | null = null;
  if (progress) {
    if (progress.status === 'error' && progress.error_message) note = progress.error_message;
    else if (props.offlineDownloadCurrentLabel) note = `${download ? 'Current track' : 'Current removal'}: ${props.offlineDownloadCurrentLabel}`;
    else if (progress.status === 'completed') note = 'The latest offline batch finished successfully.';
    else note = 'Dusklane Audio Library is processing your offline media selection in the background.';
  }
  const phase = progress?.status === 'running' ? ' in progress' : progress?.status === 'completed' ? ' complete' : ' interrupted';
  return (
    <Row
      label="Offline cache"
      hints={['Keep selected backend tracks on this computer for offline playback. Dusklane Audio Library will prefer these local copies whenever they exist.']}
    >
      <div className="settings-box">
        <h4>{entries.length ? 'Downloads ready' : 'No offline downloads yet'}</h4>
        <p className="muted">{props.server ? 'Backend-mode media cache' : 'Cached from Dusklane Audio Library backend'}</p>
        <Figures
          items={[
            ['Cached tracks', grouped(entries.length)],
            ['Storage used', formatBytes(storage)],
            ['Latest offline copy', formatStoredTime(entries[0]?.downloaded_at) ?? '—'],
          ]}
        />
      </div>
      {progress && (
        <div className="settings-job-progress">
          <h4>
            {download ? 'Offline download' : 'Offline cleanup'}
            {phase}
          </h4>
          <p>{`${grouped(progress.completed_tracks)} / ${grouped(progress.total_tracks)}`}</p>
          <ProgressBar fraction={fraction} />
          <p className="settings-note">{note}</p>
        </div>
      )}
      <button type="button" className="ghost-button" disabled={entries.length === 0 || running} onClick={props.onClearOfflineDownloads}>
        Remove all offline copies
      </button>
      {entries.length === 0 ? (
        <p className="muted">Download a track or album while using Dusklane Audio Library backend mode and it will appear here for quick cleanup.</p>
      ) : (
        <ul className="settings-offline-list">
          {entries.slice(0, OFFLINE_LIST_LIMIT).map((entry) => {
            const details = props.offlineTrackDetails.get(entry.track_path);
            return (
              <li key={entry.track_path} className="settings-offline-row">
                <span className="settings-offline-title">{details?.title ?? entry.track_path}</span>
                <span className="muted">{details?.subtitle ?? entry.track_path}</span>
                <span>{entry.quality === 'streaming' ? 'Streaming quality' : 'Original quality'}</span>
                <span>{formatBytes(entry.file_size)}</span>
                <span>{formatStoredTime(entry.downloaded_at) ?? 'Saved locally'}</span>
                <button type="button" className="ghost-button" disabled={running} onClick={() => props.onRemoveOfflineTrack(entry.track_path)}>
                  Remove
                </button>
              </li>
            );
          })}
        </ul>
      )}
      {entries.length > OFFLINE_LIST_LIMIT && (
        <p className="muted">
          {`Showing the latest 12 offline copies. Dusklane Audio Library is currently caching ${grouped(entries.length)} tracks on this computer.`}
        </p>
      )}
    </Row>
  );
}

function Folders({ settings, missingLibraryRoots: missing, busy, onAddFolder, onRemoveRoot }: SettingsViewProps) {
  const roots = settings.library_roots;
  return (
    <Row label="Folders" hints={['Manage the local folders Dusklane Audio Library scans into your library.']}>
      {missing.length > 0 && (
        <p className="settings-note">
          {missing.length === 1
            ? '1 watched folder is missing on disk. Dusklane Audio Library will remove it on the next maintenance run.'
            : `${missing.length} watched folders are missing on disk. Dusklane Audio Library will remove them on the next maintenance run.`}
        </p>
      )}
      {roots.length === 0 ? (
        <p className="muted">No folders added yet.</p>
      ) : (
        <ul className="settings-roots">
          {roots.map((root) => (
            <li key={root} className="settings-root">
              <span title={root}>{root}</span>
              {missing.includes(root) && <span className="settings-root-missing">Missing on disk</span>}
              <button type="button" className="ghost-button" onClick={() => onRemoveRoot(root)}>
                Remove
              </button>
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="primary-button" disabled={busy} onClick={onAddFolder}>
        + Add folder
      </button>
    </Row>
  );
}
