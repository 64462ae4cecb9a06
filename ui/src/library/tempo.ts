// Tempo: the named band (vibe) a BPM value falls in, and BPM texts.
import type { Track } from '../types';

export interface VibeBand {
  key: string;
  label: string;
  minBpm: number | null;
  maxBpm: number | null;
}

export const VIBE_BANDS: readonly VibeBand[] = [
  { key: 'slowdown', label: 'Slowdown', minBpm: null, maxBpm: 90 },
  { key: 'cruise', label: 'Cruise', minBpm: 90, maxBpm: 110 },
  { key: 'groove', label: 'Groove', minBpm: 110, maxBpm: 120 },
  { key: 'lift', label: 'Lift', minBpm: 120, maxBpm: 130 },
  { key: 'energy', label: 'Energy', minBpm: 130, maxBpm: 145 },
  { key: 'chaos', label: 'Chaos', minBpm: 145, maxBpm: null },
];

const isUsableBpm = (bpm: number | null | undefined): bpm is number => typeof bpm === 'number' && Number.isFinite(bpm) && bpm > 0;

export function vibeForBpm(bpm: number | null | undefined): VibeBand | null {
  if (!isUsableBpm(bpm)) return null;
  return VIBE_BANDS.find((band) => (band.minBpm === null || band.minBpm <= bpm) && (band.maxBpm === null || band.maxBpm > bpm)) ?? null;
}

export const vibeKeyOfTrack = (track: Track) => vibeForBpm(track.bpm)?.key ?? null;
export const vibeLabelOfTrack = (track: Track) => vibeForBpm(track.bpm)?.label ?? null;
export const vibeLabelOfKey = (key: string) => VIBE_BANDS.find((band) => band.key === key)?.label ?? key;

export const bpmText = (bpm: number | null | undefined): string | null => (isUsableBpm(bpm) ? String(Math.round(bpm)) : null);

export function vibeClassName(track: Track): string {
  const key = vibeKeyOfTrack(track);
  return key ? `is-${key}` : '';
}
