// Keeps one persistent info toast up to date while a BPM analysis runs.
import { useEffect } from 'react';
import type { AnalysisProgress, Track } from '../types';
import type { Notifications } from './useNotifications';

const numberFormat = new Intl.NumberFormat();

export function bpmProgressMessage(progress: AnalysisProgress | null, currentTitle: string | null): string {
  const parts = ['Analyzing BPM'];
  if (currentTitle) parts.push(currentTitle);
  const total = progress?.total_tracks ?? 0;
  if (total > 0) {
    const k = Math.min((progress?.processed_tracks ?? 0) + 1, total);
    parts.push(`${numberFormat.format(k)} of ${numberFormat.format(total)}`);
  }
  return parts.join(' · ');
}

export function bpmTrackTitle(path: string | null, pathIndex: ReadonlyMap<string, Track>): string | null {
  if (!path) return null;
  return pathIndex.get(path)?.title ?? (path.split('/').pop() || path);
}

export function useBpmProgressToast(
  notifications: Pick<Notifications, 'updateToast'>,
  running: boolean,
  progress: AnalysisProgress | null,
  currentTitle: string | null,
) {
  const { updateToast } = notifications;
  const processed = progress?.processed_tracks;
  const message = bpmProgressMessage(progress, currentTitle);
  // Every processed track takes the toast back, even when its text stays the same.
  useEffect(() => {
    if (!running) {
      updateToast((current) => (current?.owner === 'bpm' ? null : current));
      return;
    }
    updateToast((current, nextId) => {
      if (current?.persistent && current.owner !== 'bpm') return current;
      if (current?.owner === 'bpm') return { ...current, message, tone: 'info' };
      return { id: nextId(), message, tone: 'info', persistent: true, owner: 'bpm' };
    });
  }, [running, message, processed, updateToast]);
}
