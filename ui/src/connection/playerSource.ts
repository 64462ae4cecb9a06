// What the player gets from the library source in use: what a track plays from, which steps only
// server tracks take, and what the offline state leaves. One value per settings and offline state,
// so the player asks it instead of asking which mode it is in.
import type { AppSettings } from '../types';
import type { ConnectionCells } from './connectionCells';
import { usesBackend } from './backendSettings';

export const BACKEND_TRACK_PREFIX = 'tessan-track:';

export interface PlayerSource {
  /** Tracks stream from the library server; otherwise they are local files. */
  readonly streams: boolean;
  /** The address of the server the tracks stream from, as the settings have it; null for local files. */
  readonly backendUrl: string | null;
  /** The server is out of reach: only downloaded copies play. */
  readonly offline: boolean;
  /** The play session is shared with the user's other devices through the server. */
  readonly sharesSession: boolean;
  /** Every track seen since start stays known, so queue entries survive a reload into a smaller (offline) library. */
  readonly keepsSeenTracks: boolean;
  /** The track a player's source plays: downloaded copies and stream addresses become server tracks. */
  trackPathOf(playerPath: string | null | undefined): string | null;
  /** The server can be asked why this track did not play. */
  diagnosesFailure(trackPath: string | null | undefined): trackPath is string;
}

export type OfflineState = Pick<ConnectionCells, 'offlineMode' | 'offlineTrackByLocalPath'>;

export function playerSource(settings: AppSettings | null | undefined, offline: OfflineState): PlayerSource {
  const streams = usesBackend(settings);
  const { offlineTrackByLocalPath } = offline;
  return {
    streams,
    backendUrl: streams ? (settings.tessan_backend_url ?? null) : null,
    offline: offline.offlineMode,
    sharesSession: streams,
    keepsSeenTracks: streams,
    trackPathOf: (playerPath) => playerPathToTrackPath(playerPath, settings, offlineTrackByLocalPath),
    diagnosesFailure: (trackPath): trackPath is string => streams && Boolean(trackPath?.startsWith(BACKEND_TRACK_PREFIX)),
  };
}

/**
 * Maps the player's source back to the track path it plays: offline copies and server stream
 * addresses become server track references; everything else is returned unchanged.
 */
export function playerPathToTrackPath(
  playerPath: string | null | undefined,
  settings: AppSettings | null | undefined,
  offlineTrackByLocalPath: ReadonlyMap<string, string>,
): string | null {
  if (!playerPath) return null;
  if (playerPath.startsWith(BACKEND_TRACK_PREFIX) || !usesBackend(settings)) return playerPath;
  const offline = offlineTrackByLocalPath.get(playerPath);
  if (offline) return offline;
  const trimmed = (settings.tessan_backend_url ?? '').trim();
  const backendText = trimmed.replace(/\/+$/, '') || trimmed;
  let server: URL;
  let player: URL;
  try {
    server = new URL(backendText);
    player = new URL(playerPath);
  } catch {
    return playerPath;
  }
  const prefix = `${server.pathname.replace(/\/+$/, '')}/api/stream/`.replace(/\/{2,}/g, '/');
  if (player.origin === 'null' || player.origin !== server.origin || !player.pathname.startsWith(prefix)) return playerPath;
  const rest = player.pathname.slice(prefix.length);
  if (rest === '') return playerPath;
  try {
    return BACKEND_TRACK_PREFIX + decodeURIComponent(rest);
  } catch {
    return playerPath;
  }
}
