// The album genre and source-tag editors: one token editor over two vocabularies.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { genreLabel, genreLabelsOfField, normalizeGenreKey } from '../library/genres';
import { sortedDistinctTexts } from '../library/listing';
import { CANONICAL_SOURCE_TAGS, normalizeSourceTag, sourceTagsOfField } from '../library/sourceTags';
import type { MetadataEditMode } from '../types';
import { ModalFrame } from './ModalFrame';

const MAX_CANDIDATES = 24;
const KEEPS_FILES = 'This will stay inside Dusklane Audio Library and leave the audio files untouched.';

/** What differs between the genre editor and the source-tag editor. */
interface Vocabulary {
  titleId: string;
  title: string;
  copy(mode: MetadataEditMode): string;
  keyOf(text: string): string | null;
  /** The form a selected entry is shown and stored in. */
  display(key: string): string;
  /** The entries of a typed or stored value, in display form. */
  parse(text: string | readonly string[] | null): string[];
  presetsLabel: string;
  /** Chips always shown; without them the chips are the suggestions. */
  presets: readonly string[] | null;
  fieldLabel: string;
  placeholder(hasSelection: boolean): string;
  listLabel: string;
  createMany(n: number): string;
  noMatches: string;
  nothingSelected: string;
  clearLabel(mode: MetadataEditMode): string;
  saveLabel(mode: MetadataEditMode): string;
  /** The selection the editor opens with. */
  initial(current: string | readonly string[] | null, suggested: readonly string[]): string[];
  canClear(current: string | readonly string[] | null, selected: readonly string[]): boolean;
  canSave(selected: readonly string[]): boolean;
}

const saveLabel = (writeLabel: string) => (mode: MetadataEditMode) =>
  mode === 'write_to_files' ? writeLabel : 'Save in Dusklane Audio Library';

export const GENRE_VOCABULARY: Vocabulary = {
  titleId: 'album-genre-editor-title',
  title: 'Album genres',
  copy: (mode) =>
    `Edit the full genre string for this album. ${
      mode === 'write_to_files' ? 'This will update the embedded genre tags on every track on this album.' : KEEPS_FILES
    } Change the save mode in Settings.`,
  keyOf: normalizeGenreKey,
  display: genreLabel,
  parse: (text) => genreLabelsOfField(typeof text === 'string' ? text : null),
  presetsLabel: 'Suggestions from this album',
  presets: null,
  fieldLabel: 'Genres for every track on this album',
  placeholder: (has) => (has ? 'Add another genre…' : 'Search or add genres…'),
  listLabel: 'Available genres',
  createMany: (n) => `Add ${n} genres`,
  noMatches: 'No matching genres yet. Type a new one and press Enter.',
  nothingSelected: 'No genres selected',
  clearLabel: (mode) => (mode === 'write_to_files' ? 'Clear file genres' : 'Clear Dusklane Audio Library genres'),
  saveLabel: saveLabel('Write genres'),
  initial: (current, suggested) => genreLabelsOfField(typeof current === 'string' && current ? current : (suggested[0] ?? null)),
  canClear: (current) => Boolean(current),
  canSave: (selected) => selected.length > 0,
};

export const SOURCE_TAG_VOCABULARY: Vocabulary = {
  titleId: 'album-source-tags-editor-title',
  title: 'Album source tags',
  copy: (mode) =>
    `Edit the Vorbis TAGS field for this album. ${
      mode === 'write_to_files' ? 'This will update the embedded Vorbis TAGS field on every track on this album.' : KEEPS_FILES
    } Change the save mode in Settings.`,
  keyOf: normalizeSourceTag,
  display: (key) => key,
  parse: (text) => sourceTagsOfField(text),
  presetsLabel: 'Source presets',
  presets: CANONICAL_SOURCE_TAGS,
  fieldLabel: 'Source tags for every track on this album',
  placeholder: (has) => (has ? 'Add another source…' : 'Search or add source tags…'),
  listLabel: 'Available source tags',
  createMany: (n) => `Add ${n} source tags`,
  noMatches: 'No matching source tags yet. Type a new one and press Enter.',
  nothingSelected: 'No source tags selected',
  clearLabel: (mode) => (mode === 'write_to_files' ? 'Clear file source tags' : 'Clear Dusklane Audio Library source tags'),
  saveLabel: saveLabel('Write source tags'),
  initial: (current, suggested) => sourceTagsOfField(current && current.length ? current : suggested),
  canClear: (_current, selected) => selected.length > 0,
  canSave: () => true,
};

export interface AlbumTagEditorProps {
  vocabulary: Vocabulary;
  mode: MetadataEditMode;
  /** The album's current value: the genre text, or the list of source tags. */
  current: string | readonly string[] | null;
  suggested: readonly string[];
  /** Every value known in the library, offered as candidates. */
  available: readonly string[];
  onClose(): void;
  /** The chosen entries in their display form; empty means clear. */
  onSubmit(selection: string[]): void;
}

export function AlbumTagEditor({ vocabulary: v, mode, current, suggested, available, onClose, onSubmit }: AlbumTagEditorProps) {
  const [selected, setSelected] = useState(() => v.initial(current, suggested));
  const [query, setQuery] = useState('');
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    setSelected(v.initial(current, suggested));
    setQuery('');
  }, [v, current, suggested]);

  const selectedKeys = useMemo(() => new Set(selected.map((s) => v.keyOf(s))), [selected, v]);
  const suggestions = useMemo(
    () => sortedDistinctTexts([...(v.presets ?? []), ...v.parse(current), ...suggested.flatMap((s) => v.parse(s))]),
    [current, suggested, v],
  );
  const queryText = query.trim().toLowerCase();
  const queryKey = v.keyOf(query);
  const candidates = useMemo(
    () =>
      sortedDistinctTexts([...suggestions, ...available]).filter((label) => {
        const key = v.keyOf(label);
        if (key === null || selectedKeys.has(key)) return false;
        if (queryText === '') return true;
        return label.toLowerCase().includes(queryText) || key.includes(queryText) || (queryKey !== null && key.includes(queryKey));
      }),
    [suggestions, available, selectedKeys, queryText, queryKey, v],
  );
  const typed = queryText === '' ? [] : v.parse(query);
  const newLabels = typed.filter((label) => !candidates.includes(label));

  const add = (labels: readonly string[]) => {
    setSelected((chosen) => {
      const keys = new Set(chosen.map((c) => v.keyOf(c)));
      const next = [...chosen];
      for (const label of labels) {
        const key = v.keyOf(label);
        if (key === null || keys.has(key)) continue;
        keys.add(key);
        next.push(v.display(key));
      }
      return next;
    });
    setQuery('');
    input.current?.focus();
  };
  const remove = (label: string) => setSelected((chosen) => chosen.filter((c) => c !== label));
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' && query.trim() !== '') {
      event.preventDefault();
      add(typed.length ? typed : queryKey !== null ? [v.display(queryKey)] : []);
    } else if (event.key === 'Backspace' && query === '' && selected.length) {
      setSelected((chosen) => chosen.slice(0, -1));
    }
  };
  const chips = v.presets ?? suggestions;
  const saveText = selected.join('; ');

  return (
    <ModalFrame
      cardClass="genre-editor"
      titleId={v.titleId}
      eyebrow="Metadata"
      title={v.title}
      copy={v.copy(mode)}
      busy={false}
      onClose={onClose}
    >
      {chips.length > 0 && (
        <div className="modal-field">
          <span>{v.presetsLabel}</span>
          <div className="genre-editor-chips">
            {chips.map((chip) => {
              const on = selectedKeys.has(v.keyOf(chip));
              return (
                <button
                  key={chip}
                  type="button"
                  className={`genre-chip${on ? ' is-selected' : ''}`}
                  aria-pressed={on}
                  onClick={() => add([chip])}
                >
                  {chip}
                </button>
              );
            })}
          </div>
        </div>
      )}
      <div className="modal-field">
        <span>{v.fieldLabel}</span>
        <div className="genre-editor-tokens">
          {selected.map((label) => (
            <button key={label} type="button" className="genre-editor-token" aria-label={`Remove ${label}`} onClick={() => remove(label)}>
              {label} <span aria-hidden="true">×</span>
            </button>
          ))}
          <input
            ref={input}
            autoFocus
            value={query}
            placeholder={v.placeholder(selected.length > 0)}
            aria-label={v.fieldLabel}
            onChange={(e) => setQuery(e.currentTarget.value)}
            onKeyDown={onKeyDown}
          />
        </div>
      </div>
      <div className="genre-editor-options" role="listbox" aria-label={v.listLabel}>
        {newLabels.length > 0 && (
          <button type="button" role="option" aria-selected="false" className="genre-editor-option is-create" onClick={() => add(typed)}>
            {typed.length === 1 ? `Add ${typed[0]}` : v.createMany(typed.length)}
          </button>
        )}
        {candidates.slice(0, MAX_CANDIDATES).map((label) => (
          <button
            key={label}
            type="button"
            role="option"
            aria-selected="false"
            className="genre-editor-option"
            onClick={() => add([label])}
          >
            {label}
          </button>
        ))}
        {newLabels.length === 0 && candidates.length === 0 && <p className="muted">{v.noMatches}</p>}
      </div>
      <p className="genre-editor-preview">{saveText ? `Dusklane Audio Library will save this as: ${saveText}` : v.nothingSelected}</p>
      <div className="modal-actions">
        <button type="button" className="ghost-button" disabled={!v.canClear(current, selected)} onClick={() => onSubmit([])}>
          {v.clearLabel(mode)}
        </button>
        <button type="button" className="primary-button" disabled={!v.canSave(selected)} onClick={() => onSubmit(selected)}>
          {v.saveLabel(mode)}
        </button>
      </div>
    </ModalFrame>
  );
}
