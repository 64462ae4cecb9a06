// Intake of the long jobs' pushed events: logs and progress of maintenance, loudness and BPM runs.
import { useEffect, useState } from 'react';
import { isPayloadObject, logLineText, subscribeNativeEvent } from '../bridge/nativeBridge';
import type { AnalysisProgress } from '../types';

export const JOB_LOG_LENGTH = 80;

export interface LoudnessFailure {
  path: string;
  reason: string;
}

const timeFormat = new Intl.DateTimeFormat(undefined, { hour: '2-digit', minute: '2-digit', second: '2-digit' });

export function appendLogLine(log: readonly string[], text: string, at = new Date()): string[] {
  return [...log, `[${timeFormat.format(at)}] ${text}`].slice(-JOB_LOG_LENGTH);
}

export interface JobEvents {
  maintenanceRunning: boolean;
  setMaintenanceRunning(value: boolean): void;
  maintenanceLog: string[];
  setMaintenanceLog(log: string[]): void;
  loudnessRunning: boolean;
  setLoudnessRunning(value: boolean): void;
  loudnessLog: string[];
  setLoudnessLog(log: string[]): void;
  loudnessProgress: AnalysisProgress | null;
  setLoudnessProgress(progress: AnalysisProgress | null): void;
  loudnessFailures: LoudnessFailure[];
  setLoudnessFailures(failures: LoudnessFailure[]): void;
  bpmRunning: boolean;
  setBpmRunning(value: boolean): void;
  bpmProgress: AnalysisProgress | null;
  setBpmProgress(progress: AnalysisProgress | null): void;
  bpmCurrentPath: string | null;
  setBpmCurrentPath(path: string | null): void;
}

export function useJobEvents(): JobEvents {
  const [maintenanceRunning, setMaintenanceRunning] = useState(false);
  const [maintenanceLog, setMaintenanceLog] = useState<string[]>([]);
  const [loudnessRunning, setLoudnessRunning] = useState(false);
  const [loudnessLog, setLoudnessLog] = useState<string[]>([]);
  const [loudnessProgress, setLoudnessProgress] = useState<AnalysisProgress | null>(null);
  const [loudnessFailures, setLoudnessFailures] = useState<LoudnessFailure[]>([]);
  const [bpmRunning, setBpmRunning] = useState(false);
  const [bpmProgress, setBpmProgress] = useState<AnalysisProgress | null>(null);
  const [bpmCurrentPath, setBpmCurrentPath] = useState<string | null>(null);

  useEffect(() => {
    const logInto = (setLog: typeof setMaintenanceLog) => (payload: unknown) => {
      const text = logLineText(payload);
      if (text !== null) setLog((log) => appendLogLine(log, text));
    };
    const stops = [
      subscribeNativeEvent('maintenance-log', logInto(setMaintenanceLog)),
      subscribeNativeEvent('loudness-analysis-log', logInto(setLoudnessLog)),
      subscribeNativeEvent('loudness-analysis-progress', (payload) => {
        if (!isPayloadObject(payload)) return;
        const progress = payload as unknown as AnalysisProgress;
        setLoudnessProgress(progress);
        const { failed_path: path, failed_reason: reason } = progress;
        if (typeof path === 'string' && typeof reason === 'string') {
          setLoudnessFailures((failures) =>
            failures.some((failure) => failure.path === path) ? failures : [...failures, { path, reason }],
          );
        }
      }),
      subscribeNativeEvent('bpm-analysis-progress', (payload) => {
        if (!isPayloadObject(payload)) return;
        const progress = payload as unknown as AnalysisProgress;
        setBpmProgress(progress);
        if (typeof progress.current_track_path === 'string') setBpmCurrentPath(progress.current_track_path);
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);

  return {
    maintenanceRunning,
    setMaintenanceRunning,
    maintenanceLog,
    setMaintenanceLog,
    loudnessRunning,
    setLoudnessRunning,
    loudnessLog,
    setLoudnessLog,
    loudnessProgress,
    setLoudnessProgress,
    loudnessFailures,
    setLoudnessFailures,
    bpmRunning,
    setBpmRunning,
    bpmProgress,
    setBpmProgress,
    bpmCurrentPath,
    setBpmCurrentPath,
  };
}
