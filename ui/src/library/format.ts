// Texts for durations, sizes, counts, year ranges, stored times and a track's technical and tempo details.
import type { Track } from '../types';
import { bpmText, vibeLabelOfTrack } from './tempo';

export const joinPresent = (parts: (string | null | undefined)[]) => {
  const present = parts.filter((part): part is string => part != null && part !== '');
  return present.length ? present.join(' · ') : null;
};

export function trackBpmText(track: Track): string | null {
  const bpm = bpmText(track.bpm);
  return joinPresent([bpm === null ? null : `${bpm} BPM`, vibeLabelOfTrack(track)]);
}

export function trackTechText(track: Track): string | null {
  return joinPresent([
    track.format,
    track.sample_rate == null ? null : `${(track.sample_rate / 1000).toFixed(1)} kHz`,
    track.bit_depth == null ? null : `${track.bit_depth}-bit`,
  ]);
}

export const trackDetailText = (track: Track) => joinPresent([trackTechText(track), trackBpmText(track)]) ?? '—';

export function yearRangeLabel(from: string, to: string): string | null {
  const hasFrom = from !== 'all';
  const hasTo = to !== 'all';
  if (hasFrom && hasTo) return from === to ? `Year ${from}` : `${from}\u2013${to}`;
  if (hasTo) return `Up to ${to}`;
  if (hasFrom) return `From ${from}`;
  return null;
}

export function formatDuration(seconds: number | null | undefined): string {
  if (seconds == null || !(seconds > 0)) return '—';
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

export const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? '' : 's'}`;

export const starLabel = (count: number) => plural(count, 'star');

export const albumTrackCountText = (albums: number, tracks: number) => `${plural(albums, 'album')} · ${plural(tracks, 'track')}`;

const BYTE_UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

export function formatBytes(value: unknown): string {
  if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) return '—';
  let size = value;
  let unit = 0;
  while (size >= 1024 && unit < BYTE_UNITS.length - 1) {
    size /= 1024;
    unit += 1;
  }
  const digits = size >= 10 || unit === 0 ? 0 : 1;
  return `${size.toFixed(digits)} ${BYTE_UNITS[unit]}`;
}

const mediumDateShortTime = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' });
const STORED_TIME = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?Z$/i;

/** A stored UTC time ("date time" or ISO form) in the user's locale, or null when unreadable. */
export function formatStoredTime(text: string | null | undefined): string | null {
  if (!text) return null;
  let iso = text.includes('T') ? text : text.replace(' ', 'T');
  if (!/z$/i.test(iso)) iso += 'Z';
  // Parsed by hand: the web view's own date parser reads non-standard forms differently.
  const match = STORED_TIME.exec(iso);
  if (!match) return null;
  const [, y, mo, d, h, mi, s = '0', frac = '0'] = match;
  const ms = Date.UTC(+y, +mo - 1, +d, +h, +mi, +s, Math.round(Number(`0.${frac}`) * 1000));
  const date = new Date(ms);
  return Number.isNaN(date.getTime()) || date.getUTCMonth() !== +mo - 1 ? null : mediumDateShortTime.format(date);
}
