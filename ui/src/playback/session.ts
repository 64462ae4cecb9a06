// Pure helpers over play sessions and output devices.
import type { AudioDevice, PlaybackSession, Track } from '../types';

export const DEFAULT_VOLUME = 80;
export const SYSTEM_DEFAULT_DEVICE: AudioDevice = { name: 'auto', description: 'System default' };

/** 0 for an empty list, else the index limited to the list. */
export function clampIndex(index: number, length: number): number {
  if (length <= 0) return 0;
  return Math.min(Math.max(index, 0), length - 1);
}

const cleanPaths = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((path): path is string => typeof path === 'string' && path !== '') : [];

/** A session with every member present and in range. */
export function normalizeSession(session: Partial<PlaybackSession> | null | undefined): PlaybackSession {
  const queue = cleanPaths(session?.queue_paths);
  const base = cleanPaths(session?.base_queue_paths);
  const index = session?.current_index;
  const position = session?.position_seconds;
  return {
    queue_paths: queue,
    base_queue_paths: base.length ? base : [...queue],
    current_index: clampIndex(typeof index === 'number' && Number.isFinite(index) ? Math.trunc(index) : 0, queue.length),
    position_seconds: typeof position === 'number' && Number.isFinite(position) ? Math.max(position, 0) : 0,
    paused: session?.paused ?? true,
    repeat_mode: session?.repeat_mode ?? 'off',
    shuffle_enabled: session?.shuffle_enabled ?? false,
  };
}

/** Two sessions are the same when their signatures are equal (the position counts). */
export const sessionSignature = (session: Partial<PlaybackSession> | null | undefined) => JSON.stringify(normalizeSession(session));

/** The session's queue and base limited to tracks the lookup knows, with the index clamped. */
export function knownSession(session: PlaybackSession, lookup: ReadonlyMap<string, Track>): PlaybackSession {
  const queue = session.queue_paths.filter((path) => lookup.has(path));
  const base = session.base_queue_paths.filter((path) => lookup.has(path));
  return {
    ...session,
    queue_paths: queue,
    base_queue_paths: base.length ? base : queue,
    current_index: clampIndex(session.current_index, queue.length),
  };
}

/** A uniform Fisher–Yates shuffle of a copy. */
export function shuffled<T>(list: readonly T[], random: () => number = Math.random): T[] {
  const copy = [...list];
  for (let i = copy.length - 1; i > 0; i -= 1) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}

/** Keeps the entries up to and including the current one in place and shuffles the rest. */
export function shuffleAfterCurrent<T>(list: readonly T[], index: number, random: () => number = Math.random): T[] {
  if (list.length <= 1) return [...list];
  const keep = clampIndex(index, list.length) + 1;
  return [...list.slice(0, keep), ...shuffled(list.slice(keep), random)];
}

/** The first track of each path, in order. */
export function distinctTracks(tracks: readonly Track[]): Track[] {
  const seen = new Set<string>();
  return tracks.filter((track) => !seen.has(track.path) && seen.add(track.path));
}

/** The player's device list as the interface keeps it: named entries only, first of each name. */
export function normalizeDevices(value: unknown): AudioDevice[] {
  if (!Array.isArray(value)) return [];
  const devices: AudioDevice[] = [];
  for (const entry of value) {
    if (typeof entry !== 'object' || entry === null) continue;
    const { name, description } = entry as { name?: unknown; description?: unknown };
    if (typeof name !== 'string' || devices.some((device) => device.name === name)) continue;
    const text = typeof description === 'string' && description.trim() !== '' ? description : null;
    devices.push({ name, description: text ?? (name === 'auto' ? SYSTEM_DEFAULT_DEVICE.description : name) });
  }
  return devices;
}

/**
 * The device menu: one entry per description (compared trimmed and lower-cased), the chosen device
 * standing for its description, and a chosen device the list does not know put first.
 */
export function deviceMenuEntries(devices: readonly AudioDevice[], chosenName: string): AudioDevice[] {
  const key = (device: AudioDevice) => device.description.trim().toLowerCase();
  const entries: AudioDevice[] = [];
  for (const device of devices.length ? devices : [SYSTEM_DEFAULT_DEVICE]) {
    const at = entries.findIndex((entry) => key(entry) === key(device));
    if (at < 0) entries.push(device);
    else if (device.name === chosenName) entries[at] = device;
  }
  if (!entries.some((entry) => entry.name === chosenName)) {
    entries.unshift({ name: chosenName, description: chosenName === 'auto' ? SYSTEM_DEFAULT_DEVICE.description : chosenName });
  }
  return entries;
}

const ISO_TIME = /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(\.\d+)?)?)?\s*(Z|[+-]\d{2}(?::?\d{2})?)?$/i;

/** Milliseconds of an ISO 8601 time (UTC when it names no offset), else of a number of epoch seconds. */
export function timestampMillis(value: string | number | null | undefined): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value * 1000 : null;
  const text = value?.trim() ?? '';
  const match = ISO_TIME.exec(text);
  if (match) {
    const [, y, mo, d, h = '0', mi = '0', s = '0', fraction = '', zone = 'Z'] = match;
    let millis = Date.UTC(+y, +mo - 1, +d, +h, +mi, +s, Math.round(Number(`0${fraction || '.0'}`) * 1000));
    if (zone.toUpperCase() !== 'Z') {
      const sign = zone.startsWith('-') ? -1 : 1;
      const digits = zone.slice(1).replace(':', '');
      millis -= sign * (Number(digits.slice(0, 2)) * 60 + Number(digits.slice(2) || 0)) * 60000;
    }
    return Number.isNaN(millis) ? null : millis;
  }
  if (text === '') return null;
  const seconds = Number(text);
  return Number.isFinite(seconds) ? seconds * 1000 : null;
}

/** True when the candidate time is later than the reference, or when there is no reference. */
export function isNewerTimestamp(candidate: string | number | null | undefined, reference: string | number | null | undefined): boolean {
  if (reference === null || reference === undefined || reference === '') return true;
  const candidateMillis = timestampMillis(candidate);
  if (candidateMillis === null) return false;
  const referenceMillis = timestampMillis(reference);
  return referenceMillis === null || candidateMillis > referenceMillis;
}
