// Texts for durations, sizes, counts, year ranges and a track's technical and tempo details.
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

export const albumTrackCountText = (albums: number, tracks: number) =>
  `${plural(albums, 'album')} · ${plural(tracks, 'track')}`;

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
