// How a status text becomes a notification: silent, an offline notice, or a toast of some tone.

export type ToastTone = 'error' | 'warning' | 'success' | 'info';

export interface Toast {
  id: number;
  message: string;
  tone: ToastTone;
  persistent?: boolean;
  owner?: 'playback' | 'bpm';
}

const SILENT_PREFIXES = ['playing ', 'shuffle play', 'artist mix', 'selected '];
const SILENT_TEXTS = ['that track is already playing', 'that album is already playing', 'that playlist is already playing'];

/**
 * True for the notices of starting playback, which the player bar already shows. A failure is never
 * silent, even when its wording happens to start like one ("Selected folder does not exist").
 */
export function isSilentStatus(text: string): boolean {
  const lower = text.trim().toLowerCase();
  if (lower === '' || statusTone(lower) === 'error') return false;
  return SILENT_PREFIXES.some((prefix) => lower.startsWith(prefix)) || SILENT_TEXTS.includes(lower);
}

export function isOfflineNotice(text: string): boolean {
  const lower = text.trim().toLowerCase();
  return (
    lower.includes('offline mode active') ||
    lower.includes('tessan backend offline') ||
    lower.includes("couldn't reach the configured homeserver") ||
    (lower.includes('using ') && lower.includes('offline track'))
  );
}

const TONE_WORDS: [ToastTone, string[]][] = [
  [
    'error',
    [
      'failed',
      "couldn't",
      'unable',
      'does not exist',
      'out of range',
      'rate-limit',
      'rate limiting',
      'try again later',
      'try again in a minute',
      'non-2xx',
    ],
  ],
  ['warning', ['no confident', 'no tracks', 'left untouched', 'already', 'not found']],
  [
    'success',
    [
      'imported',
      'saved',
      'renamed',
      'deleted',
      'updated',
      'synced',
      'added',
      'removed',
      'cleared',
      'reordered',
      'plays next',
      'pinned',
      'halved bpm',
      'doubled bpm',
      'bpm correction',
      'mini player on',
      'mini player off',
    ],
  ],
];

export function statusTone(text: string): ToastTone {
  const lower = text.trim().toLowerCase();
  if (lower === '' || isOfflineNotice(lower)) return 'info';
  return TONE_WORDS.find(([, words]) => words.some((word) => lower.includes(word)))?.[0] ?? 'info';
}

const TOAST_TITLES: Record<ToastTone, string> = {
  error: 'Problem',
  warning: 'Heads up',
  success: 'Done',
  info: 'Dusklane Audio Library',
};
export const toastTitle = (tone: ToastTone) => TOAST_TITLES[tone];

/** How long a toast stays, or null when it stays until dismissed. */
export function toastLifetime(toast: Toast): number | null {
  if (toast.persistent) return null;
  if (toast.tone === 'success') return 4200;
  if (toast.tone === 'info') return 3200;
  return null;
}
