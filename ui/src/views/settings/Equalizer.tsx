// The equalizer rows: preset choice and the ten-band curve, editable in manual mode.
import { useState } from 'react';
import type { AppSettings } from '../../types';
import { Choice, Row } from './settingsParts';
import {
  EQUALIZER_BAND_LABELS,
  EQUALIZER_LIMIT_DB,
  EQUALIZER_PRESET_OPTIONS,
  clampGain,
  gainText,
  normalizeEqualizerBands,
  shownCurve,
} from './settingsModel';

/** Keys whose release on a slider commits the working gains. */
const COMMIT_KEYS = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

export function Equalizer({ settings, onChange }: { settings: AppSettings; onChange(settings: AppSettings): void }) {
  const manual = settings.equalizer_preset === 'manual';
  const stored = normalizeEqualizerBands(settings.equalizer_bands);
  // The working copy belongs to the stored bands and preset it started from: any save of either drops
  // it, together with an uncommitted drag.
  const origin = `${settings.equalizer_preset}:${stored.join(',')}`;
  const [draft, setDraft] = useState({ origin, gains: stored });
  const working = draft.origin === origin ? draft.gains : stored;
  const curve = manual ? working : shownCurve(settings.equalizer_preset, stored);

  const choosePreset = (preset: string) =>
    onChange(
      preset === 'manual'
        ? { ...settings, equalizer_preset: 'manual', equalizer_bands: shownCurve(settings.equalizer_preset, stored) }
        : { ...settings, equalizer_preset: preset as AppSettings['equalizer_preset'] },
    );
  const commit = () => {
    if (!manual || working.every((gain, i) => gain === stored[i])) return;
    onChange({ ...settings, equalizer_preset: 'manual', equalizer_bands: [...working] });
  };

  return (
    <>
      <Row label="Preset" hints={['Choose a curve for the current session and future playback.']}>
        <Choice options={EQUALIZER_PRESET_OPTIONS} value={settings.equalizer_preset} onPick={choosePreset} />
      </Row>
      <Row
        label="10-Band Curve"
        hints={[
          manual
            ? 'Manual mode is live. Drag the bands to sculpt the current EQ curve.'
            : 'This graph reflects the selected preset. Switch to Manual to unlock the sliders and tweak from this shape.',
        ]}
      >
        <div className="equalizer-graph" role="img" aria-label="10 band equalizer curve">
          {EQUALIZER_BAND_LABELS.map((label, i) => {
            const gain = curve[i];
            const height = `${(Math.abs(gain) / EQUALIZER_LIMIT_DB) * 50}%`;
            return (
              <div key={label} className="equalizer-band">
                <span className="equalizer-gain">{gainText(gain)}</span>
                <div className="equalizer-track">
                  <div className={`equalizer-bar ${gain >= 0 ? 'is-up' : 'is-down'}`} style={{ height }} />
                  <input
                    type="range"
                    className="equalizer-slider"
                    min={-EQUALIZER_LIMIT_DB}
                    max={EQUALIZER_LIMIT_DB}
                    step={0.1}
                    value={gain}
                    disabled={!manual}
                    aria-label={`${label} hertz`}
                    onChange={(e) => {
                      const value = clampGain(Number(e.currentTarget.value));
                      setDraft((last) => {
                        const gains = last.origin === origin ? last.gains : stored;
                        return { origin, gains: gains.map((g, j) => (j === i ? value : g)) };
                      });
                    }}
                    onPointerUp={commit}
                    onKeyUp={(e) => COMMIT_KEYS.has(e.key) && commit()}
                    onBlur={commit}
                  />
                </div>
                <span className="equalizer-label">{label}</span>
              </div>
            );
          })}
        </div>
      </Row>
    </>
  );
}
