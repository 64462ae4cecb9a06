// Feeds the library screens and the editor dialogs from the application's values: the root component
// calls this hook once and draws the screen of the current view. Each screen is drawn by its own
// module under screens/ from the shared screen context.
import type { ReactNode } from 'react';
import { EditorDialogs } from '../editors/useEditors';
import type { BootstrapPayload } from '../types';
import { AboutView } from './AboutView';
import { albumScreen } from './screens/album';
import { artistScreen } from './screens/artist';
import { albumsScreen, artistsScreen } from './screens/browse';
import { dashboardScreen } from './screens/dashboard';
import { useScreenContext, type LibraryScreenInputs, type ScreenContext } from './screens/screenContext';
import { settingsScreen } from './screens/settings';
import { tracksScreen } from './screens/tracks';

const SCREENS: Record<string, (ctx: ScreenContext, state: BootstrapPayload) => ReactNode> = {
  dashboard: dashboardScreen,
  tracks: tracksScreen,
  albums: albumsScreen,
  album: albumScreen,
  artists: artistsScreen,
  artist: artistScreen,
  settings: settingsScreen,
  about: (ctx) => <AboutView runtimeInfo={ctx.runtimeInfo} onOpenLink={ctx.actions.openLink} />,
};

export function useLibraryScreens(inputs: LibraryScreenInputs) {
  const ctx = useScreenContext(inputs);
  const { actions, marks, editors, editorDialogs, notifications, index, playback, metadataEditMode } = ctx;

  const dialogs = (state: BootstrapPayload) => (
    <EditorDialogs
      editors={editorDialogs}
      busyLabel={notifications.busyLabel}
      metadataEditMode={metadataEditMode}
      playlists={state.playlists}
      availableGenres={index.availableGenres}
      availableSourceTags={index.availableSourceTags}
      currentPath={playback.currentPath}
    />
  );

  return {
    actions,
    marks,
    editors,
    /** The screen of a library view, or undefined for a view drawn elsewhere. */
    screen: (view: string, state: BootstrapPayload) => SCREENS[view]?.(ctx, state),
    dialogs,
    /** The sidebar's "+ New playlist". */
    newPlaylist: () => editors.openAddToPlaylist([]),
  };
}
