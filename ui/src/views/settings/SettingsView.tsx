// The settings screen: three tabs. Every change hands App a whole new settings record, saved at once.
import { useState } from 'react';
import type { BackendFeedback } from '../../connection/connectionCells';
import type { LoudnessFailure } from '../../services/useJobEvents';
import type {
  AnalysisProgress,
  AppSettings,
  OfflineDownloadEntry,
  OfflineDownloadProgress,
  RuntimeInfo,
  TessanBackendMigrationReport,
  TessanBackendStatus,
} from '../../types';
import { AppearanceTab } from './AppearanceTab';
import { LibraryTab } from './LibraryTab';
import { PlaybackTab } from './PlaybackTab';
import '../../styles/views.css';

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

export function SettingsView(props: SettingsViewProps) {
  const { settings, onChange, busy } = props;
  const [tab, setTab] = useState<Tab>('library');
  const server = settings.library_source === 'tessan_backend';
  const tabs: { id: Tab; label: string; description: string }[] = [
    { id: 'library', label: 'Library', description: 'Backend mode, offline cache, metadata, and maintenance' },
    {
      id: 'playback',
      label: 'Playback',
      description: server
        ? 'Streaming quality, downloads, equalizer, and listening controls'
        : 'Equalizer, loudness analysis, and listening controls',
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
      {tab === 'library' && (
        <LibraryTab
          settings={settings}
          onChange={onChange}
          server={server}
          busy={busy}
          backend={{
            status: props.backendStatus,
            migrationReport: props.backendMigrationReport,
            checking: props.backendStatusBusy,
            migrating: props.backendMigrationBusy,
            feedback: props.backendFeedback,
            onCheck: props.onCheckBackend,
            onMigrate: props.onMigrateBackend,
          }}
          offline={{
            downloads: props.offlineDownloads,
            progress: props.offlineDownloadProgress,
            currentLabel: props.offlineDownloadCurrentLabel,
            trackDetails: props.offlineTrackDetails,
            onRemoveTrack: props.onRemoveOfflineTrack,
            onClear: props.onClearOfflineDownloads,
          }}
          folders={{ missing: props.missingLibraryRoots, onAdd: props.onAddFolder, onRemove: props.onRemoveRoot }}
          maintenance={{ running: props.maintenanceBusy, log: props.maintenanceLog, onRun: props.onMaintenance }}
        />
      )}
      {tab === 'playback' && (
        <PlaybackTab
          settings={settings}
          onChange={onChange}
          server={server}
          loudness={{
            busy,
            running: props.loudnessAnalysisBusy,
            log: props.loudnessAnalysisLog,
            progress: props.loudnessAnalysisProgress,
            failures: props.loudnessAnalysisFailures,
            onRun: props.onLoudnessAnalysis,
            onCopyFailures: props.onCopyLoudnessFailures,
          }}
        />
      )}
      {tab === 'appearance' && <AppearanceTab settings={settings} currentAccentColor={props.currentAccentColor} onChange={onChange} />}
    </section>
  );
}
