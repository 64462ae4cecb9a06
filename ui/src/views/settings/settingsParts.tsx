// The building blocks every settings tab draws with: sections, rows, choice buttons, job consoles.
import { useEffect, useRef, type ReactNode } from 'react';
import { formatStoredTime } from '../../library/format';
import type { SettingOption } from './settingsModel';

export const grouped = (n: number) => n.toLocaleString();

export function Section({ title, intro, children }: { title: string; intro: string; children: ReactNode }) {
  return (
    <section className="settings-section">
      <h2 className="section-title">{title}</h2>
      <p className="muted settings-intro">{intro}</p>
      {children}
    </section>
  );
}

export function Row({ label, hints, children }: { label: string; hints: (string | null)[]; children?: ReactNode }) {
  return (
    <div className="settings-row">
      <div className="settings-row-copy">
        <h3 className="settings-row-label">{label}</h3>
        {hints.filter(Boolean).map((hint) => (
          <p key={hint} className="muted settings-row-hint">
            {hint}
          </p>
        ))}
      </div>
      {children && <div className="settings-row-control">{children}</div>}
    </div>
  );
}

/** A row of buttons, the stored one marked; pressing any button saves its value. */
export function Choice<T>({
  options,
  value,
  onPick,
  withNote = false,
}: {
  options: SettingOption<T>[];
  value: T;
  onPick(value: T): void;
  withNote?: boolean;
}) {
  const note = options.find((o) => o.value === value)?.hint;
  return (
    <>
      <div className="settings-choice" role="group">
        {options.map((option) => (
          <button
            key={String(option.value)}
            type="button"
            className={`settings-choice-button${option.value === value ? ' is-active' : ''}`}
            aria-pressed={option.value === value}
            title={option.hint}
            onClick={() => onPick(option.value)}
          >
            {option.label}
          </button>
        ))}
      </div>
      {withNote && note && <p className="settings-note">{note}</p>}
    </>
  );
}

/** A job's log; it follows the last line. */
export function Console({ lines, empty, busy }: { lines: readonly string[]; empty: string; busy: boolean }) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (ref.current) ref.current.scrollTop = ref.current.scrollHeight;
  }, [lines]);
  return (
    <div ref={ref} className="settings-console" aria-live="polite" aria-busy={busy}>
      {lines.length === 0 ? <p className="muted">{empty}</p> : lines.map((line, i) => <p key={i}>{line}</p>)}
    </div>
  );
}

export function JobButton({
  label,
  runningLabel,
  running,
  disabled,
  onClick,
}: {
  label: string;
  runningLabel: string;
  running: boolean;
  disabled: boolean;
  onClick(): void;
}) {
  return (
    <button type="button" className="primary-button" disabled={disabled} onClick={onClick}>
      {running ? (
        <>
          <span className="is-spinning" aria-hidden="true">
            ↻
          </span>{' '}
          {runningLabel}
        </>
      ) : (
        label
      )}
    </button>
  );
}

export const lastRunText = (stamp: string | null, none: string) => {
  const formatted = formatStoredTime(stamp);
  return formatted ? `Last run ${formatted}` : none;
};

export function ProgressBar({ fraction }: { fraction: number }) {
  return (
    <div className="settings-progress" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(fraction * 100)}>
      <div className="settings-progress-fill" style={{ width: `${fraction * 100}%` }} />
    </div>
  );
}

export function Figures({ items }: { items: [string, ReactNode][] }) {
  return (
    <dl className="settings-figures">
      {items.map(([label, value]) => (
        <div key={label} className="settings-figure">
          <dt>{label}</dt>
          <dd>{value}</dd>
        </div>
      ))}
    </dl>
  );
}
