// The frame every editor dialog shares: scrim, card, head with a close button, and Escape to close.
import { useEffect, useLayoutEffect, useRef, type ReactNode } from 'react';
import '../styles/views.css';

export interface ModalFrameProps {
  cardClass: string;
  titleId: string;
  eyebrow: string;
  title: string;
  copy: ReactNode;
  busy: boolean;
  onClose(): void;
  children: ReactNode;
}

export function ModalFrame({ cardClass, titleId, eyebrow, title, copy, busy, onClose, children }: ModalFrameProps) {
  // A busy dialog cannot be closed.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !busy) onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [busy, onClose]);
  return (
    <div className="modal-scrim" role="presentation" onClick={() => !busy && onClose()}>
      {/* A form, so that Enter in a field presses the dialog's primary button (when it is enabled). */}
      <form
        className={`modal-card ${cardClass}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        noValidate
        onClick={(event) => event.stopPropagation()}
        onSubmit={(event) => event.preventDefault()}
      >
        <div className="modal-head">
          <div>
            <p className="modal-eyebrow">{eyebrow}</p>
            <h2 className="modal-title" id={titleId}>
              {title}
            </h2>
            <p className="modal-copy">{copy}</p>
          </div>
          <button type="button" className="ghost-button modal-close" onClick={onClose} disabled={busy}>
            Close
          </button>
        </div>
        {children}
      </form>
    </div>
  );
}

/** "Playlist " and today's date in the user's locale. */
export const datedPlaylistName = (date: Date = new Date()) => `Playlist ${date.toLocaleDateString()}`;

/** The action row of a dialog: Cancel and one primary button, which Enter in a field of the dialog presses. */
export function ModalActions({
  busy,
  onCancel,
  label,
  disabled,
  onSubmit,
}: {
  busy: boolean;
  onCancel(): void;
  label: string;
  disabled: boolean;
  onSubmit(): void;
}) {
  return (
    <div className="modal-actions">
      <button type="button" className="ghost-button" onClick={onCancel} disabled={busy}>
        Cancel
      </button>
      <button type="submit" className="primary-button" disabled={disabled} onClick={onSubmit}>
        {label}
      </button>
    </div>
  );
}

/**
 * Focuses a pre-filled text field and selects its text whenever the dialog opens with new contents,
 * so that typing replaces the suggestion instead of adding to it.
 */
function useSelectedOnOpen(opened: unknown) {
  const field = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, [opened]);
  return field;
}

export interface NameFieldProps {
  label: string;
  value: string;
  /** Whenever this changes, the field is focused with its text selected. */
  opened: unknown;
  placeholder?: string;
  disabled?: boolean;
  onChange(text: string): void;
  /** Called on Enter in the field. */
  onEnter?(): void;
}

/** A dialog's name field. */
export function NameField({ label, value, opened, placeholder, disabled = false, onChange, onEnter }: NameFieldProps) {
  const field = useSelectedOnOpen(opened);
  return (
    <label className="modal-field">
      <span>{label}</span>
      <input
        ref={field}
        autoFocus
        value={value}
        placeholder={placeholder}
        disabled={disabled}
        onChange={(e) => onChange(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') onEnter?.();
        }}
      />
    </label>
  );
}
