// The library's folders and whole-library jobs from the dashboard and settings: add and remove folders,
// the maintenance run and the loudness analysis with its failure list.
import { useCallback, type Dispatch, type SetStateAction } from 'react';
import { NativeBridge } from '../bridge/nativeBridge';
import { nextFrame } from '../library/edits';
import { appendLogLine, type JobEvents } from '../services/useJobEvents';
import type { ActionKit } from './actionKit';
import { chooseFolder } from './nativeDialog';

/**
 * Appends to a job log that pushed events may be appending to at the same moment. The job logs are
 * React state cells, so their setters take an update function.
 */
const appendLogTo = (setLog: JobEvents['setMaintenanceLog'], text: string) =>
  (setLog as Dispatch<SetStateAction<string[]>>)((log) => appendLogLine(log, text));

export function useLibraryMaintenance({ latest, run, apply }: ActionKit) {
  const addFolder = useCallback(async () => {
    const folder = await chooseFolder();
    if (folder === null) return;
    latest.current.setStatus(`Scanning ${folder}`);
    const result = await run(() => NativeBridge.scanLibrary(folder), 'Scanning…');
    if (!result.ok) return;
    apply(result.value);
    latest.current.setStatus(`Imported ${result.value.library.track_count} tracks`);
  }, [latest, run, apply]);

  const runMaintenance = useCallback(async () => {
    const { jobs } = latest.current;
    jobs.setMaintenanceRunning(true);
    jobs.setMaintenanceLog(appendLogLine([], 'Queued maintenance run…'));
    const result = await run(
      async () => {
        await nextFrame();
        return NativeBridge.runMaintenance();
      },
      'Running maintenance…',
      (message) => appendLogTo(jobs.setMaintenanceLog, `Maintenance failed · ${message}`),
    );
    if (result.ok) {
      apply(result.value);
      latest.current.setStatus(`Library synced · ${result.value.library.track_count} tracks`);
    }
    jobs.setMaintenanceRunning(false);
  }, [latest, run, apply]);

  const runLoudnessAnalysis = useCallback(async () => {
    const { jobs, isServerMode, setStatus } = latest.current;
    if (isServerMode) {
      setStatus('Dusklane Audio Library backend manages loudness analysis for this library');
      return;
    }
    jobs.setLoudnessRunning(true);
    jobs.setLoudnessLog(appendLogLine([], 'Queued loudness analysis…'));
    jobs.setLoudnessProgress(null);
    jobs.setLoudnessFailures([]);
    const result = await run(
      async () => {
        await nextFrame();
        return NativeBridge.runLoudnessAnalysis();
      },
      'Analyzing loudness…',
      (message) => appendLogTo(jobs.setLoudnessLog, `Loudness analysis failed · ${message}`),
    );
    if (result.ok) {
      apply(result.value);
      latest.current.setStatus('Volume leveling analysis finished');
    }
    jobs.setLoudnessRunning(false);
  }, [latest, run, apply]);

  const removeLibraryRoot = useCallback(
    async (folder: string) => {
      const result = await run(() => NativeBridge.removeLibraryRoot(folder), 'Removing folder…');
      if (!result.ok) return;
      apply(result.value);
      latest.current.setStatus(`Removed ${folder}`);
    },
    [latest, run, apply],
  );

  const copyLoudnessFailures = useCallback(async () => {
    const failures = latest.current.jobs.loudnessFailures;
    if (failures.length === 0) return;
    const text = failures.map(({ path, reason }) => (reason ? `${path} — ${reason}` : path)).join('\n');
    const result = await run(() => navigator.clipboard.writeText(text));
    if (result.ok) {
      latest.current.setStatus(failures.length === 1 ? 'Copied 1 failed file path' : `Copied ${failures.length} failed file paths`);
    }
  }, [latest, run]);

  return { addFolder, runMaintenance, runLoudnessAnalysis, removeLibraryRoot, copyLoudnessFailures };
}
