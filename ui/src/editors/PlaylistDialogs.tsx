// The two playlist dialogs: the composer that saves a view, and the add-to-playlist dialog.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { DropdownSelect } from '../components/DropdownSelect';
import { plural } from '../library/format';
import type { SavedPlaylist, SavedPlaylistRule, Track } from '../types';
import { CUSTOM_SOURCE_ID, filteredLibraryTracks, filteredMixName, type ComposerState } from './composer';
import { ModalActions, ModalFrame, NameField } from './ModalFrame';

/** A name field that follows the suggestion until the user types a name of their own. */
export function useSuggestedName(suggestion: string, resetKey: unknown) {
  const [field, setField] = useState({ name: suggestion, suggestion, resetKey });
  // Adjusted while drawing, so the field never shows a name that belongs to an older suggestion.
  let shown = field;
  if (field.resetKey !== resetKey) shown = { name: suggestion, suggestion, resetKey };
  else if (field.suggestion !== suggestion) {
    const followed = field.name.trim() === '' || field.name === field.suggestion;
    shown = { ...field, suggestion, name: followed ? suggestion : field.name };
  }
  if (shown !== field) setField(shown);
  const setName = useCallback((name: string) => setField((current) => ({ ...current, name })), []);
  return [shown.name, setName] as const;
}

export interface PlaylistComposerProps {
  state: ComposerState;
  busy: boolean;
  onClose(): void;
  onSubmit(name: string, tracks: Track[], rule: SavedPlaylistRule | null): void;
}

const ANY = '';

export function PlaylistComposer({ state, busy, onClose, onSubmit }: PlaylistComposerProps) {
  const [sourceId, setSourceId] = useState(state.selectedSourceId);
  const [artist, setArtist] = useState(state.initialArtist);
  const [genre, setGenre] = useState(state.initialGenre);
  const [autoUpdate, setAutoUpdate] = useState(false);
  useEffect(() => {
    setSourceId(state.selectedSourceId);
    setArtist(state.initialArtist);
    setGenre(state.initialGenre);
    setAutoUpdate(false);
  }, [state]);
  const source = state.sources.find((s) => s.id === sourceId) ?? state.sources[0];
  const custom = source.id === CUSTOM_SOURCE_ID;
  const suggestion = custom ? filteredMixName(artist, genre) : source.suggestedName || 'Playlist';
  const [name, setName] = useSuggestedName(suggestion, state);
  // Deleting the whole name brings the suggestion back at once.
  const typeName = (text: string) => setName(text.trim() === '' ? suggestion : text);
  const tracks = useMemo(
    () => (custom ? filteredLibraryTracks(state.libraryTracks, artist, genre) : source.tracks),
    [custom, state.libraryTracks, artist, genre, source],
  );
  const hasRule = source.rule !== null;
  const summary =
    `${plural(tracks.length, 'track')} will be saved` +
    (custom ? ` · ${artist || 'Any artist'} · ${genre || 'Any genre'}` : '') +
    (autoUpdate && hasRule ? ' · auto-updating' : '') +
    '.';
  const choices = (anyLabel: string, options: string[]) => [
    <option key={ANY} value={ANY}>
      {anyLabel}
    </option>,
    ...options.map((o) => (
      <option key={o} value={o}>
        {o}
      </option>
    )),
  ];

  return (
    <ModalFrame
      cardClass="playlist-composer"
      titleId="playlist-composer-title"
      eyebrow="Playlists"
      title="Create playlist"
      copy="Pick the tracks to save, then give the playlist a name."
      busy={busy}
      onClose={onClose}
    >
      <NameField label="Name" value={name} opened={state} placeholder="Late night rotation" disabled={busy} onChange={typeName} />
      <fieldset className="modal-field" disabled={busy}>
        <legend>Tracks to include</legend>
        {state.sources.map((s) => (
          <label key={s.id} className="playlist-source-option">
            <input type="radio" name="playlist-source" checked={s.id === source.id} onChange={() => setSourceId(s.id)} />
            <span className="playlist-source-label">{s.label}</span>
            <span className="playlist-source-description">{s.description}</span>
          </label>
        ))}
      </fieldset>
      {custom && (
        <div className="playlist-composer-filters">
          <span>Filter the library</span>
          <DropdownSelect aria-label="Artist" value={artist} disabled={busy} onChange={(e) => setArtist(e.currentTarget.value)}>
            {choices('Any artist', state.artistOptions)}
          </DropdownSelect>
          <DropdownSelect aria-label="Genre" value={genre} disabled={busy} onChange={(e) => setGenre(e.currentTarget.value)}>
            {choices('Any genre', state.genreOptions)}
          </DropdownSelect>
        </div>
      )}
      {hasRule && (
        <label className="playlist-composer-auto">
          <input type="checkbox" checked={autoUpdate} disabled={busy} onChange={(e) => setAutoUpdate(e.currentTarget.checked)} />
          <span>Auto-update this playlist</span>
          <span className="muted">
            Dusklane Audio Library will reuse this view’s current search and filter choices whenever your library changes.
          </span>
        </label>
      )}
      <p className="playlist-composer-summary">{summary}</p>
      <ModalActions
        busy={busy}
        onCancel={onClose}
        label={busy ? 'Creating…' : 'Create playlist'}
        disabled={name.trim() === '' || tracks.length === 0 || busy}
        onSubmit={() => onSubmit(name.trim(), tracks, autoUpdate ? source.rule : null)}
      />
    </ModalFrame>
  );
}

export interface AddToPlaylistState {
  title: string;
  description: string;
  trackPaths: string[];
  suggestedName: string;
}

export interface AddToPlaylistDialogProps {
  state: AddToPlaylistState;
  playlists: readonly SavedPlaylist[];
  busy: boolean;
  onClose(): void;
  onCreate(name: string, trackPaths: string[]): void;
  onAppend(playlist: SavedPlaylist, trackPaths: string[]): void;
}

export function AddToPlaylistDialog({ state, playlists, busy, onClose, onCreate, onAppend }: AddToPlaylistDialogProps) {
  const [name, setName] = useSuggestedName(state.suggestedName, state);
  const withPaths = state.trackPaths.length > 0;
  const editable = playlists.filter((p) => !p.rule);
  return (
    <ModalFrame
      cardClass="playlist-target"
      titleId="playlist-target-title"
      eyebrow="Playlists"
      title={state.title}
      copy={state.description}
      busy={busy}
      onClose={onClose}
    >
      {withPaths && (
        <section className="playlist-target-section">
          <h3>Add to an existing playlist</h3>
          {editable.length === 0 ? (
            <p className="muted">No editable saved playlists yet. Create one below.</p>
          ) : (
            <ul className="playlist-target-list">
              {editable.map((playlist) => (
                <li key={playlist.id} className="playlist-target-row">
                  <span className="playlist-target-name">{playlist.name}</span>
                  <span className="playlist-target-count">{plural(playlist.track_paths.length, 'track')}</span>
                  <button type="button" className="ghost-button" disabled={busy} onClick={() => onAppend(playlist, state.trackPaths)}>
                    Add here
                  </button>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}
      <section className="playlist-target-section">
        <h3>{withPaths ? 'Or create a new playlist' : 'Create an empty playlist'}</h3>
        <NameField label="Playlist name" value={name} opened={state} placeholder="Late night rotation" disabled={busy} onChange={setName} />
      </section>
      <ModalActions
        busy={busy}
        onCancel={onClose}
        label={busy ? 'Saving…' : withPaths ? 'Create and add' : 'Create playlist'}
        disabled={name.trim() === '' || busy}
        onSubmit={() => onCreate(name.trim(), state.trackPaths)}
      />
    </ModalFrame>
  );
}
