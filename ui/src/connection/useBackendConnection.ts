// React wiring of the server connection: one `BackendConnection` per mounted owner, fed with the drawn
// application state and drawn from its cells, and the player's source made from both.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import type { AppSettings, BootstrapPayload } from '../types';
import { BackendConnection, type ConnectionHost } from './backendConnection';
import type { ConnectionCells } from './connectionCells';
import { playerSource, type OfflineState, type PlayerSource } from './playerSource';

export interface BackendConnectionInputs extends ConnectionHost {
  appState: BootstrapPayload | null;
}

export interface BackendConnectionView extends ConnectionCells {
  connection: BackendConnection;
  source: PlayerSource;
}

/** The player's source, new only when the settings or the offline state it is made from change. */
export function usePlayerSource(
  settings: AppSettings | null | undefined,
  { offlineMode, offlineTrackByLocalPath }: OfflineState,
): PlayerSource {
  return useMemo(() => playerSource(settings, { offlineMode, offlineTrackByLocalPath }), [settings, offlineMode, offlineTrackByLocalPath]);
}

export function useBackendConnection(inputs: BackendConnectionInputs): BackendConnectionView {
  // The owner's callbacks are read through a reference, so a new function identity restarts nothing.
  const host = useRef<ConnectionHost>(inputs);
  const [connection] = useState(() => new BackendConnection(() => host.current));
  const { appState } = inputs;
  useLayoutEffect(() => {
    host.current = inputs;
  });
  useLayoutEffect(() => connection.follow(appState), [connection, appState]);
  useEffect(() => connection.start(), [connection]);
  const cells = useSyncExternalStore(connection.subscribe, connection.getSnapshot);
  const source = usePlayerSource(appState?.settings, cells);
  return useMemo(() => ({ ...cells, connection, source }), [cells, connection, source]);
}
