// The settings screen with the connection, offline copies and job logs it shows.
import { offlineDownloadCurrentLabel } from '../../actions/useOfflineActions';
import type { BootstrapPayload } from '../../types';
import { SettingsView } from '../settings/SettingsView';
import type { ScreenContext } from './screenContext';

export function settingsScreen(ctx: ScreenContext, state: BootstrapPayload) {
  const { index, backend, jobs, actions, busy, progress } = ctx;
  return (
    <SettingsView
      settings={state.settings}
      currentAccentColor={ctx.currentAccentColor}
      busy={busy}
      maintenanceBusy={jobs.maintenanceRunning}
      maintenanceLog={jobs.maintenanceLog}
      loudnessAnalysisBusy={jobs.loudnessRunning}
      loudnessAnalysisLog={jobs.loudnessLog}
      loudnessAnalysisProgress={jobs.loudnessProgress}
      loudnessAnalysisFailures={jobs.loudnessFailures}
      missingLibraryRoots={ctx.missingLibraryRoots}
      backendStatus={backend.backendStatus}
      backendMigrationReport={backend.backendMigrationReport}
      backendStatusBusy={backend.backendStatusBusy}
      backendMigrationBusy={backend.backendMigrationBusy}
      backendFeedback={backend.backendFeedback}
      offlineDownloads={backend.offlineDownloads}
      offlineDownloadProgress={progress}
      offlineDownloadCurrentLabel={offlineDownloadCurrentLabel(progress?.current_track_path, index.pathIndex)}
      offlineTrackDetails={ctx.marks.offlineTrackDetails}
      runtimeInfo={ctx.runtimeInfo}
      onChange={(next) => void backend.connection.changeSettings(next)}
      onAddFolder={actions.addFolder}
      onRemoveRoot={actions.removeLibraryRoot}
      onMaintenance={actions.runMaintenance}
      onLoudnessAnalysis={actions.runLoudnessAnalysis}
      onCopyLoudnessFailures={actions.copyLoudnessFailures}
      onCheckBackend={() => void backend.connection.checkBackend()}
      onMigrateBackend={() => void backend.connection.migrateLocalState()}
      onRemoveOfflineTrack={actions.removeOfflineTrack}
      onClearOfflineDownloads={actions.clearOfflineDownloads}
    />
  );
}
