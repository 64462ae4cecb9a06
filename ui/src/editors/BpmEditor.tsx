// The BPM editor: a typed value or one estimated by tapping along with the music.
import { useCallback, useEffect, useState } from 'react';
import { plural } from '../library/format';
import { bpmText } from '../library/tempo';
import type { MetadataEditMode, Track } from '../types';
import { ModalActions, ModalFrame } from './ModalFrame';

const TAP_SERIES_GAP_MS = 2600;
const TAPS_KEPT = 8;

/** A new tap continues the series unless the previous one is too old. */
export function recordTap(taps: readonly number[], now: number): number[] {
  const continues = taps.length > 0 && now - taps[taps.length - 1] <= TAP_SERIES_GAP_MS;
  return (continues ? [...taps, now] : [now]).slice(-TAPS_KEPT);
}

/** The tempo of the median interval between taps, or null with fewer than two taps. */
export function tappedBpm(taps: readonly number[]): number | null {
  if (taps.length < 2) return null;
  const intervals = taps
    .slice(1)
    .map((t, i) => t - taps[i])
    .sort((a, b) => a - b);
  const mid = Math.floor(intervals.length / 2);
  const median = intervals.length % 2 ? intervals[mid] : (intervals[mid - 1] + intervals[mid]) / 2;
  return median > 0 ? Math.max(1, Math.round(60000 / median)) : null;
}

/** Leading digits as a positive integer, or null. */
export function parseBpm(text: string): number | null {
  const match = /^\s*(\d+)/.exec(text);
  const value = match ? Number(match[1]) : 0;
  return value > 0 ? value : null;
}

const TYPING_ELEMENTS = new Set(['INPUT', 'TEXTAREA', 'SELECT', 'BUTTON']);

export interface BpmEditorProps {
  track: Track;
  mode: MetadataEditMode;
  isCurrentTrack: boolean;
  busy: boolean;
  onClose(): void;
  onSubmit(bpm: number): void;
}

export function BpmEditor({ track, mode, isCurrentTrack, busy, onClose, onSubmit }: BpmEditorProps) {
  const [value, setValue] = useState(bpmText(track.bpm) ?? '');
  const [taps, setTaps] = useState<number[]>([]);
  useEffect(() => {
    setValue(bpmText(track.bpm) ?? '');
    setTaps([]);
  }, [track]);
  const tap = useCallback(() => setTaps((list) => recordTap(list, Date.now())), []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.code !== 'Space' || event.repeat || busy) return;
      if (TYPING_ELEMENTS.has(document.activeElement?.tagName ?? '')) return;
      event.preventDefault();
      tap();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [busy, tap]);

  const tapped = tappedBpm(taps);
  const bpm = parseBpm(value);
  const writes = mode === 'write_to_files';
  const tapCount = taps.length === 0 ? 'No taps captured yet' : `${plural(taps.length, 'tap')} captured`;
  return (
    <ModalFrame
      cardClass="genre-editor"
      titleId="track-bpm-editor-title"
      eyebrow="Metadata"
      title={track.bpm === null ? 'Set BPM' : 'Edit BPM'}
      copy={
        writes
          ? 'This will update the embedded BPM tag in the music file. Change the save mode in Settings.'
          : 'This will stay inside Dusklane Audio Library as a local BPM correction. Change the save mode in Settings.'
      }
      busy={busy}
      onClose={onClose}
    >
      <label className="modal-field">
        <span>{track.title}</span>
        <input
          autoFocus
          value={value}
          placeholder="128"
          inputMode="numeric"
          disabled={busy}
          onChange={(e) => setValue(e.currentTarget.value)}
        />
      </label>
      <div className="bpm-tap-panel">
        <span className="bpm-tap-title">Tap tempo</span>
        <p className="muted">
          {isCurrentTrack
            ? 'Tap Space or the button in time with the music. Dusklane Audio Library estimates BPM from your most recent taps.'
            : 'Tap Space or the button in time with the music. This works best while the track is currently playing.'}
        </p>
        <div className="bpm-tap-readout" aria-live="polite">
          <strong>{tapped === null ? '—' : `${tapped} BPM`}</strong>
          <span>{tapCount}</span>
        </div>
        <div className="bpm-tap-actions">
          <button type="button" className="ghost-button" disabled={busy} onClick={tap}>
            Tap now
          </button>
          <button type="button" className="ghost-button" disabled={busy || tapped === null} onClick={() => setValue(String(tapped))}>
            Use tapped BPM
          </button>
          <button type="button" className="ghost-button" disabled={busy || taps.length === 0} onClick={() => setTaps([])}>
            Reset taps
          </button>
        </div>
      </div>
      <ModalActions
        busy={busy}
        onCancel={onClose}
        label={busy ? 'Saving…' : writes ? 'Write BPM' : 'Save BPM'}
        disabled={busy || bpm === null}
        onSubmit={() => bpm !== null && onSubmit(bpm)}
      />
    </ModalFrame>
  );
}
