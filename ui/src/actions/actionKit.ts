// What every library action shares: the latest inputs, a runner that reports a failure as a status and
// keeps a busy label for the duration, and the taking of a new application state.
import { useCallback, useRef, type Dispatch, type MutableRefObject, type SetStateAction } from 'react';
import type { AppStore } from '../state/appStore';
import { errorMessage, type BackendErrorClass } from '../bridge/errors';
import type { PlaylistSelection } from '../services/useNavigation';
import type { JobEvents } from '../services/useJobEvents';
import type { BootstrapPayload, MetadataEditMode, OfflineDownloadEntry, Track } from '../types';

export interface LibraryActionInputs {
  /** Read when an action runs and updated with its answer. */
  store: AppStore;
  setStatus(text: string): void;
  setBusyLabel(label: string | null): void;
  metadataEditMode: MetadataEditMode;
  isServerMode: boolean;
  pathIndex: ReadonlyMap<string, Track>;
  selectedPlaylist: PlaylistSelection | null;
  clearSelection(): void;
  setSelectedAlbumKey(key: string | null): void;
  offlineDownloads: readonly OfflineDownloadEntry[];
  setOfflineDownloads(entries: OfflineDownloadEntry[]): void;
  jobs: JobEvents;
  /** Lets the server heartbeat back off after a failed server-mode BPM run. */
  reportBackendFailure?(errorClass: BackendErrorClass, message: string): void;
}

export type PendingSetter = Dispatch<SetStateAction<string[]>>;

export const addPending = (set: PendingSetter, path: string) => set((paths) => (paths.includes(path) ? paths : [...paths, path]));
export const dropPending = (set: PendingSetter, path: string) => set((paths) => paths.filter((p) => p !== path));

export type ActionOutcome<T> = { ok: true; value: T } | { ok: false };

export interface ActionKit {
  latest: MutableRefObject<LibraryActionInputs>;
  /** Runs a command, reports its failure as a status, and keeps the busy label for its duration. */
  run<T>(work: () => Promise<T>, busy?: string, onFailure?: (message: string) => void): Promise<ActionOutcome<T>>;
  apply(payload: BootstrapPayload): void;
}

export function useActionKit(inputs: LibraryActionInputs): ActionKit {
  const latest = useRef(inputs);
  latest.current = inputs;

  const run = useCallback(async <T>(work: () => Promise<T>, busy?: string, onFailure?: (message: string) => void) => {
    const { setStatus, setBusyLabel } = latest.current;
    if (busy) setBusyLabel(busy);
    try {
      return { ok: true as const, value: await work() };
    } catch (reason) {
      const message = errorMessage(reason);
      onFailure?.(message);
      setStatus(message);
      return { ok: false as const };
    } finally {
      if (busy) setBusyLabel(null);
    }
  }, []);

  const apply = useCallback((payload: BootstrapPayload) => latest.current.store.setState(payload), []);
  return { latest, run, apply };
}
