// React wiring of the server connection: one `BackendConnection` per mounted owner, fed with the drawn
// application state and drawn from its cells.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import type { BootstrapPayload } from '../types';
import { BackendConnection, type ConnectionHost } from './backendConnection';
import type { ConnectionCells } from './connectionCells';

export interface BackendConnectionInputs extends ConnectionHost {
  appState: BootstrapPayload | null;
}

export interface BackendConnectionView extends ConnectionCells {
  connection: BackendConnection;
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
  return useMemo(() => ({ ...cells, connection }), [cells, connection]);
}
