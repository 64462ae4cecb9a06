// A styled single-choice list that stands in for a native select: same option children, same change shape.
import * as Select from '@radix-ui/react-select';
import { Children, isValidElement, memo, useRef, useState, type ReactElement, type ReactNode } from 'react';
import { Icon } from './icons';

export interface DropdownChange {
  currentTarget: { value: string };
  target: { value: string };
}

export interface DropdownSelectProps {
  className?: string;
  value: string | number | null | undefined;
  disabled?: boolean;
  onChange(event: DropdownChange): void;
  children?: ReactNode;
  'aria-label'?: string;
}

interface Entry {
  value: string;
  label: ReactNode;
  key: string;
  disabled: boolean;
}

type OptionElement = ReactElement<{ value?: string | number; children?: ReactNode; disabled?: boolean }>;

const labelText = (node: ReactNode): string =>
  Children.toArray(node)
    .map((child) => (typeof child === 'string' || typeof child === 'number' ? String(child) : ''))
    .join('');

export function optionEntries(children: ReactNode): Entry[] {
  return Children.toArray(children)
    .filter((child): child is OptionElement => isValidElement(child) && child.type === 'option')
    .map((option) => {
      const { value, children: label, disabled } = option.props;
      const text = value != null ? String(value) : labelText(label);
      // Children.toArray marks a caller's own key with ".$" and gives unkeyed children positional keys.
      const ownKey = String(option.key ?? '');
      const key = ownKey.startsWith('.$') ? ownKey.slice(2) : text;
      return { value: text, label, key, disabled: Boolean(disabled) };
    });
}

/**
 * A choice made by releasing the mouse on an entry closes the list at once, and the click that follows the
 * release would land on whatever lay under the entry (an album card, a row). That click is dropped; it
 * comes with the release, so the trap never outlives it.
 */
export function swallowClickAfterRelease() {
  const swallow = (event: Event) => {
    event.preventDefault();
    event.stopPropagation();
  };
  window.addEventListener('click', swallow, { capture: true, once: true });
  setTimeout(() => window.removeEventListener('click', swallow, { capture: true }), 0);
}

// Radix reserves the empty value for "no selection", so every value travels with a prefix.
const wire = (value: string) => `v:${value}`;
const unwire = (value: string) => value.slice(2);

export function DropdownSelect({ className = '', value, disabled = false, onChange, children, ...rest }: DropdownSelectProps) {
  const entries = optionEntries(children);
  const current = value == null ? null : String(value);
  const selected = entries.find((entry) => entry.value === current)?.value ?? null;
  // The latest handler is read at choice time, so a caller's new function identity never redraws the list.
  const latestOnChange = useRef(onChange);
  latestOnChange.current = onChange;
  const choose = useRef((chosen: string) => latestOnChange.current({ currentTarget: { value: chosen }, target: { value: chosen } }));
  return (
    <SelectList
      className={`dropdown-trigger ${className}`.trim()}
      ariaLabel={rest['aria-label']}
      entries={entries}
      selected={selected}
      disabled={disabled}
      onChoose={choose.current}
    />
  );
}

interface SelectListProps {
  className: string;
  ariaLabel?: string;
  entries: Entry[];
  selected: string | null;
  disabled: boolean;
  onChoose(value: string): void;
}

const sameEntries = (a: Entry[], b: Entry[]) =>
  a.length === b.length &&
  a.every(
    (entry, i) => entry.value === b[i].value && entry.key === b[i].key && entry.disabled === b[i].disabled && entry.label === b[i].label,
  );

// The primitive draws every entry it is given even while closed, so a closed list carries only the chosen
// entry, and the whole list is redrawn only when it changes.
const SelectList = memo(
  function SelectList({ className, ariaLabel, entries, selected, disabled, onChoose }: SelectListProps) {
    const [open, setOpen] = useState(false);
    const selectedLabel = entries.find((entry) => entry.value === selected)?.label ?? '';
    const shown = open ? entries : entries.filter((entry) => entry.value === selected);
    return (
      <Select.Root
        open={open}
        onOpenChange={setOpen}
        value={selected === null ? '' : wire(selected)}
        disabled={disabled}
        onValueChange={(next) => onChoose(unwire(next))}
      >
        <Select.Trigger className={className} aria-label={ariaLabel}>
          <span className="dropdown-value">{selectedLabel}</span>
          <Select.Icon className="dropdown-chevron">
            <Icon name="chevronDown" size={16} />
          </Select.Icon>
        </Select.Trigger>
        <Select.Portal>
          <Select.Content className="dropdown-content" position="popper" sideOffset={8} collisionPadding={12}>
            <Select.Viewport className="dropdown-viewport">
              {shown.map((entry) => (
                <Select.Item
                  key={entry.key}
                  value={wire(entry.value)}
                  disabled={entry.disabled}
                  className="dropdown-item"
                  onPointerUp={(event) => event.pointerType === 'mouse' && !entry.disabled && swallowClickAfterRelease()}
                >
                  <span className="dropdown-check" aria-hidden="true">
                    {entry.value === selected ? <Icon name="check" size={14} /> : null}
                  </span>
                  <Select.ItemText>{entry.label}</Select.ItemText>
                </Select.Item>
              ))}
            </Select.Viewport>
          </Select.Content>
        </Select.Portal>
      </Select.Root>
    );
  },
  (a, b) =>
    a.className === b.className &&
    a.ariaLabel === b.ariaLabel &&
    a.selected === b.selected &&
    a.disabled === b.disabled &&
    sameEntries(a.entries, b.entries),
);
