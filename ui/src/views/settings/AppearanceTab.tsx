// The appearance tab: theme and accent colour.
import { normalizeAccentColor } from '../../services/theme';
import type { AppSettings } from '../../types';
import { Choice, Row, Section } from './settingsParts';
import { THEME_OPTIONS } from './settingsModel';

export interface AppearanceTabProps {
  settings: AppSettings;
  /** The accent in use: the custom one, else the theme's. */
  currentAccentColor: string;
  onChange(settings: AppSettings): void;
}

export function AppearanceTab({ settings, currentAccentColor, onChange }: AppearanceTabProps) {
  const custom = normalizeAccentColor(settings.accent_color);
  const shown = custom ?? currentAccentColor;
  return (
    <Section title="Appearance" intro="Choose how Dusklane Audio Library should look while you browse and listen.">
      <Row label="Theme" hints={['Match the system or lock the app to light or dark mode.']}>
        <Choice options={THEME_OPTIONS} value={settings.theme} onPick={(theme) => onChange({ ...settings, theme })} />
      </Row>
      <Row
        label="Accent color"
        hints={[
          'Pick a custom accent for playback controls, buttons, queue highlights, and selection states across Dusklane Audio Library.',
        ]}
      >
        <input
          type="color"
          aria-label="Accent color"
          value={shown}
          onChange={(e) => onChange({ ...settings, accent_color: normalizeAccentColor(e.currentTarget.value) })}
        />
        <span className="settings-accent-value">{shown.toUpperCase()}</span>
        <span className="muted">{settings.accent_color ? 'Custom accent active' : 'Using theme default'}</span>
        <button
          type="button"
          className="ghost-button"
          disabled={!settings.accent_color}
          onClick={() => onChange({ ...settings, accent_color: null })}
        >
          Reset
        </button>
      </Row>
    </Section>
  );
}
