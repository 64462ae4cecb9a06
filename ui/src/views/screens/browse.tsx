// The album and artist lists.
import { AlbumsView } from '../AlbumsView';
import { ArtistsView } from '../ArtistViews';
import type { ScreenContext } from './screenContext';

export function albumsScreen(ctx: ScreenContext) {
  const { index, nav, controls, playback } = ctx;
  return (
    <AlbumsView
      albums={index.visibleAlbums}
      sortValue={controls.albumSort}
      onSortChange={controls.setAlbumSort}
      sourceFilterValue={controls.albumSourceFilter}
      sourceFilterOptions={index.albumSourceFilterOptions}
      onSourceFilterChange={controls.setAlbumSourceFilter}
      onSelect={nav.openAlbum}
      onPlayAlbum={playback.playAlbum}
      onPlayNextAlbum={playback.playAlbumNext}
      onAddAlbumToQueue={playback.addAlbumToQueue}
    />
  );
}

export function artistsScreen(ctx: ScreenContext) {
  const { index, nav, controls, offline } = ctx;
  return (
    <ArtistsView
      artists={index.visibleArtists}
      sortValue={controls.artistSort}
      onSortChange={controls.setArtistSort}
      search={controls.artistSearch}
      onSearch={controls.setArtistSearch}
      browseMode={controls.artistBrowseMode}
      onBrowseModeChange={controls.setArtistBrowseMode}
      layoutMode={controls.artistLayout === 'grid' ? 'grid' : 'list'}
      onLayoutModeChange={controls.setArtistLayout}
      onSelect={(name) => nav.openArtist(name, controls.artistBrowseMode === 'album' ? 'album' : 'all')}
      isBackendOfflineMode={offline}
    />
  );
}
