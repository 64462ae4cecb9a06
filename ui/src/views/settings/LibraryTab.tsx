// The library tab: metadata edit mode, library source, the server block, the offline cache, library
// folders and maintenance.
import type { AppSettings } from '../../types';
import { OfflineCache, type OfflineCacheState } from './OfflineCache';
import { BackendBlock, type BackendBlockState } from './BackendBlock';
import { Choice, Console, JobButton, Row, Section, lastRunText } from './settingsParts';
import { EDIT_MODE_OPTIONS, LIBRARY_SOURCE_OPTIONS } from './settingsModel';

export interface FoldersState {
  missing: readonly string[];
  onAdd(): void;
  onRemove(root: string): void;
}

export interface MaintenanceState {
  running: boolean;
  log: readonly string[];
  onRun(): void;
}

export interface LibraryTabProps {
  settings: AppSettings;
  onChange(settings: AppSettings): void;
  server: boolean;
  /** Another long action runs: folders cannot be added and jobs cannot start. */
  busy: boolean;
  backend: BackendBlockState;
  offline: OfflineCacheState;
  folders: FoldersState;
  maintenance: MaintenanceState;
}

export function LibraryTab({ settings, onChange, server, busy, backend, offline, folders, maintenance }: LibraryTabProps) {
  const showsOfflineCache = server || offline.downloads.length > 0 || offline.progress !== null;
  return (
    <>
      <Section
        title="Metadata edits"
        intro="Choose whether genre and BPM changes should stay inside Dusklane Audio Library or update the files themselves."
      >
        <Row
          label="Save mode"
          hints={['Dusklane Audio Library will only show the currently selected behavior inside genre and BPM editors.']}
        >
          <Choice
            options={EDIT_MODE_OPTIONS}
            value={settings.metadata_edit_mode}
            withNote
            onPick={(mode) => onChange({ ...settings, metadata_edit_mode: mode })}
          />
        </Row>
      </Section>
      <Section title="Library" intro="Keep your library database in sync without touching the underlying audio files.">
        <Row
          label="Library source"
          hints={['Choose whether this desktop app should stay local-first or prepare for a shared dusklane audio backend library.']}
        >
          <Choice
            options={LIBRARY_SOURCE_OPTIONS}
            value={settings.library_source}
            withNote
            onPick={(source) => onChange({ ...settings, library_source: source })}
          />
        </Row>
        {server && <BackendBlock settings={settings} onChange={onChange} backend={backend} />}
        {showsOfflineCache && <OfflineCache server={server} offline={offline} />}
        <Folders roots={settings.library_roots} busy={busy} {...folders} />
        <Row label="Maintenance" hints={['Rescans watched folders for changes and removes dotfile entries from the library only.']}>
          <JobButton
            label="Run maintenance"
            runningLabel="Running maintenance…"
            running={maintenance.running}
            disabled={busy}
            onClick={maintenance.onRun}
          />
          <p className="muted">{lastRunText(settings.last_maintenance_at, 'No maintenance run recorded yet.')}</p>
          <Console
            lines={maintenance.log}
            empty="No maintenance run yet. The next run will stream its progress here."
            busy={maintenance.running}
          />
        </Row>
      </Section>
    </>
  );
}

function Folders({ roots, missing, busy, onAdd, onRemove }: FoldersState & { roots: readonly string[]; busy: boolean }) {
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
              <button type="button" className="ghost-button" onClick={() => onRemove(root)}>
                Remove
              </button>
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="primary-button" disabled={busy} onClick={onAdd}>
        + Add folder
      </button>
    </Row>
  );
}
