// The settings screen's option tables and equalizer curves.
import type { AppSettings } from '../../types';

export interface SettingOption<T> {
  value: T;
  label: string;
  hint?: string;
}

export const THEME_OPTIONS: SettingOption<AppSettings['theme']>[] = [
  { value: 'system', label: 'System' },
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
];

export const QUALITY_OPTIONS: SettingOption<AppSettings['playback_quality']>[] = [
  { value: 'streaming', label: 'Streaming Quality', hint: 'Backend-managed 192 kbps AAC, optimized for mobile data and fast playback.' },
  { value: 'original', label: 'Original Quality', hint: 'The source file at full fidelity, with its original bandwidth and storage cost.' },
];

export const EQUALIZER_PRESET_OPTIONS: SettingOption<string>[] = [
  { value: 'flat', label: 'Flat' },
  { value: 'bass_boost', label: 'Bass Boost' },
  { value: 'bass_treble_boost', label: 'Bass/Treble Boost' },
  { value: 'vocal', label: 'Vocal' },
  { value: 'treble_boost', label: 'Treble Boost' },
  { value: 'lounge', label: 'Lounge' },
  { value: 'manual', label: 'Manual' },
];

export const EDIT_MODE_OPTIONS: SettingOption<AppSettings['metadata_edit_mode']>[] = [
  {
    value: 'tessan_only',
    label: 'Dusklane Audio Library only',
    hint: 'Save genre and BPM edits in Dusklane Audio Library without modifying your music files.',
  },
  {
    value: 'write_to_files',
    label: 'Write to files',
    hint: 'Update the embedded genre and BPM tags so other apps see the same edits too.',
  },
];

export const LIBRARY_SOURCE_OPTIONS: SettingOption<AppSettings['library_source']>[] = [
  {
    value: 'local_folders',
    label: 'Local folders',
    hint: 'Use Dusklane Audio Library’s local SQLite library and direct folder scanning on this machine.',
  },
  {
    value: 'tessan_backend',
    label: 'dusklane audio backend',
    hint: 'Prepare the desktop app to read shared library state from your dusklane audio backend.',
  },
];

export const LEVELING_OPTIONS: SettingOption<boolean>[] = [
  { value: false, label: 'Off' },
  { value: true, label: 'On' },
];

export const EQUALIZER_BAND_LABELS = ['32', '64', '125', '250', '500', '1k', '2k', '4k', '8k', '16k'];
export const EQUALIZER_LIMIT_DB = 6;

export const EQUALIZER_PRESET_CURVES: Record<string, readonly number[]> = {
  flat: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
  bass_boost: [2.3, 2.6, 2.2, 1.4, 0.5, 0, 0, -0.2, -0.3, 0],
  bass_treble_boost: [2.4, 2.7, 2.3, 1.3, 0.2, -0.2, 0.5, 1.4, 2.1, 1.7],
  vocal: [-0.8, -0.6, -0.3, 0.2, 1, 1.8, 2.2, 1, 0.4, -0.2],
  treble_boost: [-0.3, -0.2, 0, 0, 0.3, 0.9, 1.6, 2.2, 2.5, 1.4],
  lounge: [1.2, 1.4, 1, 0.5, 0.2, -0.3, -0.8, -0.2, 0.2, 0.4],
};

export const clampGain = (gain: number) => Math.min(EQUALIZER_LIMIT_DB, Math.max(-EQUALIZER_LIMIT_DB, gain));

/** Ten gains: finite entries of the stored list limited to ±6 dB, anything else 0. */
export function normalizeEqualizerBands(stored: unknown): number[] {
  const list = Array.isArray(stored) ? stored : [];
  return EQUALIZER_BAND_LABELS.map((_, i) => {
    const value = list[i];
    return typeof value === 'number' && Number.isFinite(value) ? clampGain(value) : 0;
  });
}

/** The gains the graph shows: the stored bands in manual mode, else the preset's curve. */
export const shownCurve = (preset: string, storedBands: readonly number[]) =>
  preset === 'manual' ? [...storedBands] : [...(EQUALIZER_PRESET_CURVES[preset] ?? EQUALIZER_PRESET_CURVES.flat)];

export const gainText = (gain: number) => `${gain > 0 ? '+' : ''}${gain.toFixed(1)}`;

/** A fraction of a total, limited to 1; 0 without a total. */
export const fractionOf = (done: number, total: number) => (total > 0 ? Math.min(1, done / total) : 0);
