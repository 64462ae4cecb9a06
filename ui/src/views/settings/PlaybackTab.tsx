// The playback tab: audio quality (server source), equalizer, volume levelling and the loudness job.
import type { LoudnessFailure } from '../../services/useJobEvents';
import type { AnalysisProgress, AppSettings } from '../../types';
import { Equalizer } from './Equalizer';
import { Choice, Console, Figures, JobButton, ProgressBar, Row, Section, grouped, lastRunText } from './settingsParts';
import { LEVELING_OPTIONS, QUALITY_OPTIONS, fractionOf } from './settingsModel';

export interface LoudnessJobProps {
  /** Another long action runs: the job cannot start. */
  busy: boolean;
  running: boolean;
  log: readonly string[];
  progress: AnalysisProgress | null;
  failures: readonly LoudnessFailure[];
  lastRunAt: string | null;
  onRun(): void;
  onCopyFailures(): void;
}

export interface PlaybackTabProps {
  settings: AppSettings;
  onChange(settings: AppSettings): void;
  server: boolean;
  loudness: Omit<LoudnessJobProps, 'lastRunAt'>;
}

export function PlaybackTab({ settings, onChange, server, loudness }: PlaybackTabProps) {
  return (
    <>
      {server && (
        <Section title="Audio quality" intro="Choose separate quality levels for live backend playback and music saved to this computer.">
          <Row label="Streaming" hints={['Applies immediately to the active backend queue and to everything you play next.']}>
            <Choice
              options={QUALITY_OPTIONS}
              value={settings.playback_quality}
              withNote
              onPick={(q) => onChange({ ...settings, playback_quality: q })}
            />
          </Row>
          <Row
            label="Downloads"
            hints={[
              'Used for tracks and albums you save for offline listening. Existing copies keep their current quality until downloaded again.',
            ]}
          >
            <Choice
              options={QUALITY_OPTIONS}
              value={settings.download_quality}
              withNote
              onPick={(q) => onChange({ ...settings, download_quality: q })}
            />
          </Row>
        </Section>
      )}
      <Section title="Equalizer" intro="Shape playback with quick presets that apply immediately through mpv.">
        <Equalizer settings={settings} onChange={onChange} />
      </Section>
      <Section title="Playback" intro="Dusklane Audio Library plays through mpv and applies listening preferences during playback.">
        <Row
          label="Volume leveling"
          hints={[
            server
              ? 'Use loudness values supplied by Dusklane Audio Library backend to nudge mixed queues toward a steadier loudness without changing your main listening volume.'
              : 'Analyze your library once, then let Dusklane Audio Library nudge mixed queues toward a steadier loudness without changing your main listening volume.',
          ]}
        >
          <Choice
            options={LEVELING_OPTIONS}
            value={settings.volume_leveling_enabled}
            onPick={(on) => onChange({ ...settings, volume_leveling_enabled: on })}
          />
        </Row>
        {!server && <LoudnessJob {...loudness} lastRunAt={settings.last_loudness_analysis_at} />}
        <Row
          label="mpv"
          hints={[
            'Dusklane Audio Library uses its bundled mpv on Windows. On other desktop platforms, install mpv and make sure it is available on PATH.',
          ]}
        />
      </Section>
    </>
  );
}

function LoudnessJob({ busy, running, log, progress, failures, lastRunAt, onRun, onCopyFailures }: LoudnessJobProps) {
  const fraction = progress ? fractionOf(progress.processed_tracks, progress.total_tracks) : 0;
  return (
    <Row
      label="Loudness analysis"
      hints={[
        'Runs a local FFmpeg pass across your library, stores LUFS and peak data in Dusklane Audio Library’s database, and only re-checks files that changed.',
        'It keeps running while you browse or play music. The first pass can take a while on larger libraries, but later runs only revisit changed files.',
        'If Dusklane Audio Library upgrades its loudness-analysis method, one run may intentionally refresh older cached results across the library.',
      ]}
    >
      <JobButton label="Analyze library" runningLabel="Analyzing loudness…" running={running} disabled={busy} onClick={onRun} />
      <p className="muted">{lastRunText(lastRunAt, 'No loudness analysis recorded yet.')}</p>
      {progress && (
        <div className="settings-job-progress">
          <p>
            {`${grouped(progress.processed_tracks)} / ${grouped(progress.total_tracks)} tracks checked`}{' '}
            <span>{progress.total_tracks > 0 ? `${Math.round(fraction * 100)}% complete` : 'Ready'}</span>
          </p>
          <ProgressBar fraction={fraction} />
          <Figures
            items={[
              ['Analyzed', progress.analyzed_tracks],
              ['Fresh', progress.unchanged_tracks],
              ['Missing', progress.missing_tracks],
              ['Failed', progress.failed_tracks],
            ]}
          />
        </div>
      )}
      <Console lines={log} empty="No loudness analysis yet. The next run will stream its progress here." busy={running} />
      {failures.length > 0 && (
        <div className="settings-failures">
          <h4>Failed files</h4>
          <p className="muted">Dusklane Audio Library skipped these files during analysis. They can still stay in your library.</p>
          <button type="button" className="ghost-button" onClick={onCopyFailures}>
            Copy failed paths
          </button>
          <ul>
            {failures.map((failure) => (
              <li key={failure.path}>
                <code>{failure.path}</code>
                <p className="muted">{failure.reason}</p>
              </li>
            ))}
          </ul>
        </div>
      )}
    </Row>
  );
}
