// The labelled inputs of the collection screen: every chooser is a dropdown over a value set.
import type { ReactNode } from 'react';
import { DropdownSelect } from '../components/DropdownSelect';
import { ARCHIVE_STATUSES, OWNED_FORMATS, RELEASE_STATUSES, type ArchiveStatus, type OwnedFormat, type ReleaseStatus } from './records';

export function Field({ label, children, wide = false }: { label: string; children: ReactNode; wide?: boolean }) {
  return (
    <label className={`collection-field${wide ? ' is-wide' : ''}`}>
      <span className="collection-field-label">{label}</span>
      {children}
    </label>
  );
}

export interface ChooserProps {
  label: string;
  value: string | number | null;
  options: readonly (readonly [string | number, string])[];
  disabled?: boolean;
  onPick(value: string): void;
}

export function Chooser({ label, value, options, disabled = false, onPick }: ChooserProps) {
  return (
    <div className="collection-field">
      <span className="collection-field-label">{label}</span>
      <DropdownSelect
        className="collection-select"
        aria-label={label}
        value={value}
        disabled={disabled}
        onChange={(event) => onPick(event.currentTarget.value)}
      >
        {options.map(([optionValue, optionLabel]) => (
          <option key={String(optionValue)} value={optionValue}>
            {optionLabel}
          </option>
        ))}
      </DropdownSelect>
    </div>
  );
}

/** A value set with an "everything" entry in front, for the list's filters. */
export const withAll = (allLabel: string, options: readonly (readonly [string, string])[]) =>
  [['all', allLabel] as const, ...options] as const;

export interface Ownership {
  format: OwnedFormat;
  archive: ArchiveStatus;
  release: ReleaseStatus;
  shelf: string;
  notes: string;
}

export interface OwnershipHandlers {
  onFormat(value: OwnedFormat): void;
  onArchive(value: ArchiveStatus): void;
  onRelease(value: ReleaseStatus): void;
  onShelf(value: string): void;
  onNotes(value: string): void;
}

/** How an owned copy is kept: the same fields when saving a release and when editing an item. */
export function OwnershipFields({
  values,
  on,
  names,
}: {
  values: Ownership;
  on: OwnershipHandlers;
  names: { shelf: string; notes: string };
}) {
  return (
    <>
      <Chooser label="Format" value={values.format} options={OWNED_FORMATS} onPick={(value) => on.onFormat(value as OwnedFormat)} />
      <Chooser
        label="Archive status"
        value={values.archive}
        options={ARCHIVE_STATUSES}
        onPick={(value) => on.onArchive(value as ArchiveStatus)}
      />
      <Chooser
        label="Release status"
        value={values.release}
        options={RELEASE_STATUSES}
        onPick={(value) => on.onRelease(value as ReleaseStatus)}
      />
      <Field label="Shelf / location">
        <input type="text" name={names.shelf} value={values.shelf} onChange={(event) => on.onShelf(event.currentTarget.value)} />
      </Field>
      <Field label="Notes" wide>
        <textarea rows={3} name={names.notes} value={values.notes} onChange={(event) => on.onNotes(event.currentTarget.value)} />
      </Field>
    </>
  );
}
