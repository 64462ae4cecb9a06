// Reads a playback failure the player reported: the queue entry and track it failed on, and why.
import { isPayloadObject } from '../bridge/nativeBridge';

export interface PlaybackFailure {
  /** The queue index of the failed entry, when known. */
  failedAt: number | null;
  /** The failed track, when known. */
  failedPath: string | null;
  /** The player's reason in words. */
  reason: string;
}

const text = (value: unknown) => (typeof value === 'string' && value !== '' ? value : null);

/**
 * The failed entry is the reported playlist position, else where the reported source stands in the
 * queue; `toTrackPath` maps the player's source (a stream or offline copy) back to its track.
 */
export function readFailure(
  payload: Record<string, unknown>,
  queuePaths: readonly string[],
  toTrackPath: (playerPath: string | null) => string | null,
): PlaybackFailure {
  const data = isPayloadObject(payload.data) ? payload.data : {};
  const reportedAt = payload.playlist_position;
  let failedAt = typeof reportedAt === 'number' && reportedAt >= 0 ? reportedAt : null;
  const mapped = toTrackPath(typeof payload.path === 'string' ? payload.path : null);
  const failedPath = mapped ?? (failedAt === null ? null : (queuePaths[failedAt] ?? null));
  if (failedAt === null && failedPath !== null && queuePaths.includes(failedPath)) failedAt = queuePaths.indexOf(failedPath);
  const reason = (text(data.error) ?? text(data.file_error) ?? 'the audio source could not be opened').replace(/[_-]+/g, ' ').trim();
  return { failedAt, failedPath, reason };
}

/** The start of the failure notice, naming the track when known. */
export const failurePrefix = (title: string | undefined) => `Playback failed${title ? ` · ${title}` : ''}`;

export const failureNotice = (prefix: string, reason: string) =>
  `${prefix} · ${reason}. Queue stopped to prevent the rest of the album from being skipped.`;

/** The notice with the server's diagnosis in place of the player's reason; null without one. */
export function diagnosedNotice(prefix: string, diagnosis: string | null | undefined): string | null {
  const detail = diagnosis?.trim().replace(/\.+$/, '');
  return detail ? `${prefix} · ${detail}.` : null;
}
