// Edits of saved playlists from the tracks screen: rename, delete, reorder and remove entries.
import { useCallback } from 'react';
import { NativeBridge } from '../bridge/nativeBridge';
import { askConfirm, askName } from '../editors/questions';
import type { SavedPlaylist } from '../types';
import type { ActionKit } from './actionKit';

export function usePlaylistActions({ latest, run, apply }: ActionKit) {
  const renamePlaylist = useCallback(
    async (playlist: SavedPlaylist) => {
      const name = (await askName({ title: 'Rename playlist', label: 'Playlist name', value: playlist.name, action: 'Rename' }))?.trim();
      if (!name || name === playlist.name) return;
      const result = await run(() => NativeBridge.renamePlaylist(playlist.id, name), 'Renaming playlist…');
      if (!result.ok) return;
      apply(result.value);
      latest.current.setStatus(`Renamed playlist · ${name}`);
    },
    [latest, run, apply],
  );

  const deletePlaylist = useCallback(
    async (playlist: SavedPlaylist) => {
      if (!(await askConfirm({ title: 'Delete playlist', message: `Delete "${playlist.name}"?`, action: 'Delete' }))) return;
      const result = await run(() => NativeBridge.deletePlaylist(playlist.id), 'Deleting playlist…');
      if (!result.ok) return;
      apply(result.value);
      const { selectedPlaylist, clearSelection, setStatus } = latest.current;
      if (selectedPlaylist?.kind === 'manual' && selectedPlaylist.id === playlist.id) clearSelection();
      setStatus(`Deleted playlist · ${playlist.name}`);
    },
    [latest, run, apply],
  );

  const movePlaylistTrack = useCallback(
    async (playlistId: string, fromIndex: number, toIndex: number) => {
      const result = await run(() => NativeBridge.movePlaylistTrack(playlistId, fromIndex, toIndex));
      if (!result.ok) return;
      apply(result.value);
      latest.current.setStatus('Playlist reordered');
    },
    [latest, run, apply],
  );

  const removePlaylistTrack = useCallback(
    async (playlistId: string, index: number) => {
      const result = await run(() => NativeBridge.removePlaylistTrack(playlistId, index));
      if (!result.ok) return;
      apply(result.value);
      latest.current.setStatus('Removed from playlist');
    },
    [latest, run, apply],
  );

  return { renamePlaylist, deletePlaylist, movePlaylistTrack, removePlaylistTrack };
}
