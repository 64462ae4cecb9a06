// The editor dialogs' state cells, their submit handlers, and the component that draws the open ones.
import { useCallback, useMemo, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { NativeBridge } from '../bridge/nativeBridge';
import { errorMessage } from '../bridge/errors';
import { albumKeyOfTrack } from '../library/albums';
import { plural } from '../library/format';
import { normalizeSourceTag, sourceTagsOfField } from '../library/sourceTags';
import type { BootstrapPayload, MetadataEditMode, SavedPlaylist, SavedPlaylistRule, Track } from '../types';
import { distinctInOrder, patchTracks } from '../library/edits';
import { AlbumTagEditor, GENRE_VOCABULARY, SOURCE_TAG_VOCABULARY } from './AlbumTagEditor';
import { BpmEditor } from './BpmEditor';
import { buildComposerState, type ComposerInputs, type ComposerState } from './composer';
import { datedPlaylistName } from './ModalFrame';
import type { AppStore } from '../state/appStore';
import { useShallowStable } from '../state/stable';
import { AddToPlaylistDialog, PlaylistComposer, type AddToPlaylistState } from './PlaylistDialogs';

export const SAVING_PLAYLIST = 'Saving playlist…';
export const UPDATING_PLAYLIST = 'Updating playlist…';
export const SAVING_BPM = 'Saving BPM…';

export interface AlbumEditTarget {
  album: string;
  albumArtist: string;
  trackPaths: string[];
}

export interface GenreEditorState extends AlbumEditTarget {
  currentGenre: string | null;
  suggestedGenres: string[];
}

export interface SourceTagEditorState extends AlbumEditTarget {
  currentTags: string[];
  suggestedTags: string[];
}

export interface EditorInputs {
  /** Read when an editor saves and updated with the answer. */
  store: AppStore;
  setStatus(text: string): void;
  setBusyLabel(label: string | null): void;
  metadataEditMode: MetadataEditMode;
  selectPlaylist(kind: 'manual', id: string): void;
  selectedAlbumKey: string | null;
  setSelectedAlbumKey(key: string | null): void;
  setPendingBpmPaths: Dispatch<SetStateAction<string[]>>;
}

/** The playlist a create call made: that name, the latest update time, the greatest id among ties. */
export function findCreatedPlaylist(playlists: readonly SavedPlaylist[], name: string): SavedPlaylist | null {
  return playlists
    .filter((p) => p.name === name)
    .reduce<SavedPlaylist | null>((best, p) => {
      if (!best) return p;
      const order = p.updated_at.localeCompare(best.updated_at) || p.id.localeCompare(best.id);
      return order > 0 ? p : best;
    }, null);
}

/** The album key of the first library track among the paths, in library order. */
const albumKeyOfPaths = (payload: BootstrapPayload, paths: readonly string[]) => {
  const first = payload.library.tracks.find((t) => paths.includes(t.path));
  return first ? albumKeyOfTrack(first) : null;
};

export function useEditors(inputs: EditorInputs) {
  const latest = useRef(inputs);
  latest.current = inputs;
  const [composerState, setComposerState] = useState<ComposerState | null>(null);
  const [addToPlaylistState, setAddToPlaylistState] = useState<AddToPlaylistState | null>(null);
  const [genreEditorState, setGenreEditorState] = useState<GenreEditorState | null>(null);
  const [sourceTagEditorState, setSourceTagEditorState] = useState<SourceTagEditorState | null>(null);
  const [bpmEditorState, setBpmEditorState] = useState<{ track: Track } | null>(null);

  const openComposer = useCallback((view: ComposerInputs) => {
    const state = buildComposerState(view);
    if (state) setComposerState(state);
    else latest.current.setStatus('No tracks available to turn into a playlist yet');
  }, []);

  const openAddToPlaylist = useCallback((tracks: readonly Track[], label?: string, suggestedName?: string) => {
    const trackPaths = distinctInOrder(tracks.map((t) => t.path));
    const none = trackPaths.length === 0;
    setAddToPlaylistState({
      title: none ? 'New playlist' : 'Add to playlist',
      description: none
        ? 'Start with an empty playlist and fill it up whenever you like.'
        : `${plural(trackPaths.length, 'item')} ready to add${label ? ` · ${label}` : ''}`,
      trackPaths,
      suggestedName: suggestedName ?? (none ? datedPlaylistName() : 'New playlist'),
    });
  }, []);

  /** Runs a playlist command under a busy label and shows the playlist it touched. */
  const playlistCommand = useCallback(
    async (
      busy: string,
      call: () => Promise<BootstrapPayload>,
      shown: (payload: BootstrapPayload) => SavedPlaylist | null,
      status: string,
    ) => {
      const { setBusyLabel, store, selectPlaylist, setStatus } = latest.current;
      setBusyLabel(busy);
      try {
        const payload = await call();
        store.setState(payload);
        const playlist = shown(payload);
        if (playlist) selectPlaylist('manual', playlist.id);
        setStatus(status);
        return true;
      } catch (reason) {
        setStatus(errorMessage(reason));
        return false;
      } finally {
        setBusyLabel(null);
      }
    },
    [],
  );

  const createPlaylist = useCallback(
    (name: string, trackPaths: string[], rule: SavedPlaylistRule | null) =>
      playlistCommand(
        SAVING_PLAYLIST,
        () => NativeBridge.createPlaylist(name, trackPaths, rule),
        (payload) => findCreatedPlaylist(payload.playlists, name),
        `${rule ? 'Saved auto playlist' : 'Saved playlist'} · ${name}`,
      ),
    [playlistCommand],
  );

  const appendToPlaylist = useCallback(
    async (playlist: SavedPlaylist, trackPaths: string[]) =>
      trackPaths.length > 0 &&
      playlistCommand(
        UPDATING_PLAYLIST,
        () => NativeBridge.appendTracksToPlaylist(playlist.id, trackPaths),
        () => playlist,
        `Added to playlist · ${playlist.name}`,
      ),
    [playlistCommand],
  );

  /** Album edits show at once and restore the whole state taken just before when the call fails. */
  const optimisticAlbumEdit = useCallback(
    async (paths: readonly string[], patch: Partial<Track>, status: string, call: () => Promise<BootstrapPayload>, reselect: boolean) => {
      const { store, setStatus, selectedAlbumKey: keyBefore, setSelectedAlbumKey } = latest.current;
      const before = store.getState();
      if (!before) return;
      const patched = patchTracks(before, paths, patch);
      store.setState(patched);
      // The album key can depend on source tags: follow the album to its new key.
      const follow = (payload: BootstrapPayload) => {
        const key = albumKeyOfPaths(payload, paths);
        if (reselect && key !== null) setSelectedAlbumKey(key);
      };
      follow(patched);
      setStatus(status);
      try {
        const payload = await call();
        store.setState(payload);
        follow(payload);
      } catch (reason) {
        store.setState(before);
        if (reselect) setSelectedAlbumKey(keyBefore);
        setStatus(errorMessage(reason));
      }
    },
    [],
  );

  const saveAlbumGenre = useCallback(
    ({ album, albumArtist, trackPaths }: AlbumEditTarget, genre: string | null) => {
      const g = genre?.trim() || null;
      const mode = latest.current.metadataEditMode;
      const files = mode === 'write_to_files';
      const status = g
        ? `${files ? 'Applied genres' : 'Saved Dusklane Audio Library genres'} · ${album}`
        : `${files ? 'Cleared genres' : 'Cleared Dusklane Audio Library genres'} · ${album}`;
      setGenreEditorState(null);
      return optimisticAlbumEdit(
        trackPaths,
        { genre: g, primary_genre: null },
        status,
        () => NativeBridge.saveAlbumGenre(album, albumArtist, trackPaths, g, mode),
        false,
      );
    },
    [optimisticAlbumEdit],
  );

  const saveAlbumSourceTags = useCallback(
    ({ album, albumArtist, trackPaths }: AlbumEditTarget, tags: readonly string[]) => {
      const t = sourceTagsOfField(tags);
      const mode = latest.current.metadataEditMode;
      const files = mode === 'write_to_files';
      const status = t.length
        ? `${files ? 'Applied source tags' : 'Saved Dusklane Audio Library source tags'} · ${album}`
        : `${files ? 'Cleared source tags' : 'Cleared Dusklane Audio Library source tags'} · ${album}`;
      setSourceTagEditorState(null);
      return optimisticAlbumEdit(
        trackPaths,
        { source_tags: t, is_vinyl_rip: tags.some((tag) => normalizeSourceTag(tag) === 'vinyl-rip') },
        status,
        () => NativeBridge.saveAlbumSourceTags(album, albumArtist, trackPaths, t, mode),
        true,
      );
    },
    [optimisticAlbumEdit],
  );

  const saveTrackBpm = useCallback(async (track: Track, bpm: number) => {
    const { setPendingBpmPaths, setBusyLabel, metadataEditMode: mode, store, setStatus } = latest.current;
    setPendingBpmPaths((paths) => (paths.includes(track.path) ? paths : [...paths, track.path]));
    setBusyLabel(SAVING_BPM);
    try {
      store.setState(await NativeBridge.saveTrackBpm(track.path, bpm, mode));
      setBpmEditorState(null);
      setStatus(`${mode === 'write_to_files' ? 'Updated file BPM' : 'Saved BPM correction'} · ${track.title}`);
    } catch (reason) {
      setStatus(errorMessage(reason));
    } finally {
      setBusyLabel(null);
      setPendingBpmPaths((paths) => paths.filter((p) => p !== track.path));
    }
  }, []);

  const closeComposer = useCallback(() => setComposerState(null), []);
  const closeAddToPlaylist = useCallback(() => setAddToPlaylistState(null), []);
  const openBpmEditor = useCallback((track: Track) => setBpmEditorState({ track }), []);
  const close = useMemo(
    () => ({ genre: () => setGenreEditorState(null), sourceTags: () => setSourceTagEditorState(null), bpm: () => setBpmEditorState(null) }),
    [],
  );
  // Made once: every command keeps its identity, so screens and rows can take the object as it is.
  const commands = useShallowStable({
    openComposer,
    closeComposer,
    openAddToPlaylist,
    closeAddToPlaylist,
    openGenreEditor: setGenreEditorState,
    openSourceTagEditor: setSourceTagEditorState,
    openBpmEditor,
    createPlaylist,
    appendToPlaylist,
    saveAlbumGenre,
    saveAlbumSourceTags,
    saveTrackBpm,
    close,
  });
  return {
    commands,
    /** The open dialogs' contents, null for a closed one. */
    state: { composerState, addToPlaylistState, genreEditorState, sourceTagEditorState, bpmEditorState },
  };
}

export type Editors = ReturnType<typeof useEditors>;
export type EditorCommands = Editors['commands'];

export interface EditorDialogsProps {
  editors: Editors;
  busyLabel: string | null;
  metadataEditMode: MetadataEditMode;
  playlists: readonly SavedPlaylist[];
  /** The genre and tag choices, asked for only while their editor is open (they cover the whole library). */
  availableGenres(): readonly string[];
  availableSourceTags(): readonly string[];
  currentPath: string | null;
}

/** The open dialogs, in the order composer, add to playlist, genres, source tags, BPM. */
export function EditorDialogs({
  editors: { commands: e, state: open },
  busyLabel,
  metadataEditMode,
  playlists,
  availableGenres,
  availableSourceTags,
  currentPath,
}: EditorDialogsProps) {
  return (
    <>
      {open.composerState && (
        <PlaylistComposer
          state={open.composerState}
          busy={busyLabel === SAVING_PLAYLIST}
          onClose={e.closeComposer}
          onSubmit={async (name, tracks, rule) => {
            if (
              tracks.length &&
              (await e.createPlaylist(
                name,
                tracks.map((t) => t.path),
                rule,
              ))
            )
              e.closeComposer();
          }}
        />
      )}
      {open.addToPlaylistState && (
        <AddToPlaylistDialog
          state={open.addToPlaylistState}
          playlists={playlists}
          busy={busyLabel === SAVING_PLAYLIST || busyLabel === UPDATING_PLAYLIST}
          onClose={e.closeAddToPlaylist}
          onCreate={async (name, paths) => (await e.createPlaylist(name, paths, null)) && e.closeAddToPlaylist()}
          onAppend={async (playlist, paths) => (await e.appendToPlaylist(playlist, paths)) && e.closeAddToPlaylist()}
        />
      )}
      {open.genreEditorState && (
        <AlbumTagEditor
          vocabulary={GENRE_VOCABULARY}
          mode={metadataEditMode}
          current={open.genreEditorState.currentGenre}
          suggested={open.genreEditorState.suggestedGenres}
          available={availableGenres()}
          onClose={e.close.genre}
          onSubmit={(selection) => e.saveAlbumGenre(open.genreEditorState!, selection.length ? selection.join('; ') : null)}
        />
      )}
      {open.sourceTagEditorState && (
        <AlbumTagEditor
          vocabulary={SOURCE_TAG_VOCABULARY}
          mode={metadataEditMode}
          current={open.sourceTagEditorState.currentTags}
          suggested={open.sourceTagEditorState.suggestedTags}
          available={availableSourceTags()}
          onClose={e.close.sourceTags}
          onSubmit={(selection) => e.saveAlbumSourceTags(open.sourceTagEditorState!, selection)}
        />
      )}
      {open.bpmEditorState && (
        <BpmEditor
          track={open.bpmEditorState.track}
          mode={metadataEditMode}
          isCurrentTrack={open.bpmEditorState.track.path === currentPath}
          busy={busyLabel === SAVING_BPM}
          onClose={e.close.bpm}
          onSubmit={(bpm) => e.saveTrackBpm(open.bpmEditorState!.track, bpm)}
        />
      )}
    </>
  );
}
