// The one way the interface reaches the native side: one wrapper per command.
import { invokeNative, listenNative } from './shim';
import { errorMessage, isConnectivityError, raiseConnectivityEvent, replaceServerWord } from './errors';
import type {
  AlbumInfo,
  AlbumMetadataRefreshResult,
  AppBootstrapState,
  AppSettings,
  ArtistImage,
  ArtistInfo,
  BootstrapPayload,
  CollectionBarcodeLookupResult,
  CollectionItem,
  CollectionItemPayload,
  CollectionItemsResponse,
  CollectionLookupMode,
  CoverArt,
  MetadataEditMode,
  NowPlayingMetadata,
  NowPlayingPlayback,
  OfflineDownloadEntry,
  PlaybackSession,
  PlaybackSessionSnapshot,
  PlaybackState,
  RepeatMode,
  RuntimeInfo,
  SavedPlaylistRule,
  TessanBackendMigrationReport,
  TessanBackendStatus,
} from '../types';

/** Commands whose failure can mean that the library server could not be reached. */
export const CONNECTIVITY_COMMANDS: ReadonlySet<string> = new Set([
  'adjust_track_bpm',
  'append_tracks_to_playlist',
  'bootstrap_app',
  'bootstrap_app_state',
  'bootstrap_cached_app_state',
  'create_playlist',
  'delete_playlist',
  'diagnose_backend_playback_failure',
  'download_offline_tracks',
  'get_album_info',
  'get_artist_image',
  'get_artist_info',
  'get_cover_art',
  'get_tessan_backend_status',
  'get_tessan_collection_item',
  'get_tessan_collection_items',
  'lookup_tessan_collection_barcode',
  'lookup_tessan_collection_discogs_release',
  'migrate_desktop_state_to_tessan_backend',
  'move_playlist_track',
  'record_play',
  'refresh_album_info',
  'refresh_album_metadata_from_musicbrainz',
  'refresh_artist_image',
  'refresh_artist_info',
  'refresh_backend_playback_session',
  'remove_playlist_track',
  'rename_playlist',
  'replace_playlist_tracks',
  'restore_automatic_artist_image',
  'run_bpm_analysis_for_tracks',
  'save_album_genre',
  'save_album_source_tags',
  'save_tessan_collection_item',
  'save_track_bpm',
  'set_album_primary_genre',
  'set_track_favorite',
  'set_track_rating',
  'sync_playback_session',
  'update_tessan_collection_item',
  'upload_custom_artist_image',
]);

type Args = Record<string, unknown>;

/** Invokes a command; a failure text gets the server word rewritten and may raise the connectivity event. */
export async function invokeGuarded<T>(command: string, args: Args = {}): Promise<T> {
  try {
    return (await invokeNative(command, args)) as T;
  } catch (reason) {
    const original = errorMessage(reason);
    const rewritten = replaceServerWord(original);
    if (CONNECTIVITY_COMMANDS.has(command) && isConnectivityError(original)) {
      raiseConnectivityEvent(rewritten);
    }
    throw rewritten === original ? reason : new Error(rewritten);
  }
}

/** Invokes a command and lets its rejection through untouched. */
export function invokeRaw<T>(command: string, args: Args = {}): Promise<T> {
  return invokeNative(command, args) as Promise<T>;
}

const statusFilter = (value: string | null | undefined) => (value == null || value === 'all' ? null : value);

export interface CollectionItemsQuery {
  limit?: number;
  offset?: number | null;
  barcode?: string | null;
  ownedFormat?: string | null;
  archiveStatus?: string | null;
  releaseStatus?: string | null;
}

export const NativeBridge = {
  // Application state and settings
  bootstrapAppState: () => invokeGuarded<AppBootstrapState>('bootstrap_app_state'),
  bootstrapCachedAppState: () => invokeGuarded<AppBootstrapState>('bootstrap_cached_app_state'),
  getRuntimeInfo: () => invokeGuarded<RuntimeInfo>('get_runtime_info'),
  openExternalUrl: (url: string) => invokeGuarded<null>('open_external_url', { url }),
  saveSettings: (settings: AppSettings) => invokeGuarded<AppSettings>('save_settings', { settings }),

  // Library server
  getTessanBackendStatus: (backendUrl?: string | null) =>
    invokeGuarded<TessanBackendStatus>('get_tessan_backend_status', { backendUrl: backendUrl ?? null }),
  diagnoseBackendPlaybackFailure: async (trackPath: string): Promise<string | null> => {
    const text = await invokeGuarded<string | null | undefined>('diagnose_backend_playback_failure', { trackPath });
    return text ? replaceServerWord(text) : null;
  },
  migrateDesktopStateToTessanBackend: (backendUrl?: string | null) =>
    invokeGuarded<TessanBackendMigrationReport>('migrate_desktop_state_to_tessan_backend', {
      backendUrl: backendUrl ?? null,
    }),

  // Physical collection
  lookupTessanCollectionBarcode: (barcode: string, force = false, lookupMode: CollectionLookupMode = 'discogs_first') =>
    invokeGuarded<CollectionBarcodeLookupResult>('lookup_tessan_collection_barcode', { barcode, force, lookupMode }),
  lookupTessanCollectionDiscogsRelease: (release: string) =>
    invokeGuarded<CollectionBarcodeLookupResult>('lookup_tessan_collection_discogs_release', { release }),
  getTessanCollectionItems: (query: CollectionItemsQuery = {}) =>
    invokeGuarded<CollectionItemsResponse>('get_tessan_collection_items', {
      limit: query.limit ?? 50,
      offset: query.offset ?? null,
      barcode: query.barcode ?? null,
      ownedFormat: statusFilter(query.ownedFormat),
      archiveStatus: statusFilter(query.archiveStatus),
      releaseStatus: statusFilter(query.releaseStatus),
    }),
  saveTessanCollectionItem: (payload: CollectionItemPayload) => invokeGuarded<CollectionItem>('save_tessan_collection_item', { payload }),
  updateTessanCollectionItem: (itemId: string, payload: CollectionItemPayload) =>
    invokeGuarded<CollectionItem>('update_tessan_collection_item', { itemId, payload }),

  // Offline copies
  listOfflineDownloads: () => invokeGuarded<OfflineDownloadEntry[]>('list_offline_downloads'),
  downloadOfflineTracks: (trackPaths: string[]) => invokeGuarded<OfflineDownloadEntry[]>('download_offline_tracks', { trackPaths }),
  removeOfflineTracks: (trackPaths: string[]) => invokeGuarded<OfflineDownloadEntry[]>('remove_offline_tracks', { trackPaths }),

  // Player
  pausePlayback: () => invokeRaw<null>('pause_playback'),
  resumePlayback: () => invokeRaw<null>('resume_playback'),
  stopPlayback: () => invokeRaw<null>('stop_playback'),
  seekPlayback: (positionSeconds: number) => invokeRaw<null>('seek_playback', { positionSeconds }),
  getPlaybackState: () => invokeRaw<PlaybackState>('get_playback_state'),
  savePlaybackSession: (session: PlaybackSession) => invokeGuarded<PlaybackSession>('save_playback_session', { session }),
  refreshBackendPlaybackSession: () => invokeGuarded<PlaybackSessionSnapshot | null>('refresh_backend_playback_session'),
  syncPlaybackSession: (session: PlaybackSession, playbackRequestId: number) =>
    invokeGuarded<null>('sync_playback_session', { session, playbackRequestId }),
  playQueueIndex: (index: number, playbackRequestId: number) => invokeRaw<null>('play_queue_index', { index, playbackRequestId }),
  appendQueue: (paths: string[]) => invokeRaw<null>('append_queue', { paths }),
  insertQueueAt: (paths: string[], index: number) => invokeRaw<null>('insert_queue_at', { paths, index }),
  removeQueueIndex: (index: number) => invokeRaw<null>('remove_queue_index', { index }),
  moveQueueIndex: (fromIndex: number, toIndex: number) => invokeRaw<null>('move_queue_index', { fromIndex, toIndex }),
  setPlaybackVolume: (volumePercent: number) => invokeRaw<null>('set_playback_volume', { volumePercent }),
  setPlaybackMuted: (muted: boolean) => invokeRaw<null>('set_playback_muted', { muted }),
  setAudioDevice: (deviceName: string) => invokeRaw<null>('set_audio_device', { deviceName }),
  setRepeatMode: (repeatMode: RepeatMode) => invokeRaw<null>('set_repeat_mode', { repeatMode }),
  applyVolumeLevelingForTrack: (path: string) => invokeRaw<null>('apply_volume_leveling_for_track', { path }),
  updateNowPlayingMetadata: (metadata: NowPlayingMetadata) => invokeGuarded<null>('update_now_playing_metadata', { metadata }),
  updateNowPlayingPlayback: (playback: NowPlayingPlayback) => invokeGuarded<null>('update_now_playing_playback', { playback }),
  clearNowPlayingMetadata: () => invokeGuarded<null>('clear_now_playing_metadata'),

  // Local library jobs
  scanLibrary: (folder: string) => invokeRaw<BootstrapPayload>('scan_library', { folder }),
  runMaintenance: () => invokeRaw<BootstrapPayload>('run_maintenance'),
  runLoudnessAnalysis: () => invokeRaw<BootstrapPayload>('run_loudness_analysis'),
  runBpmAnalysisForTracks: (trackPaths: string[]) => invokeGuarded<BootstrapPayload>('run_bpm_analysis_for_tracks', { trackPaths }),
  removeLibraryRoot: (folder: string) => invokeRaw<BootstrapPayload>('remove_library_root', { folder }),
  getMissingLibraryRoots: () => invokeRaw<string[]>('get_missing_library_roots'),

  // Playlists
  createPlaylist: (name: string, trackPaths: string[], rule?: SavedPlaylistRule | null) =>
    invokeGuarded<BootstrapPayload>('create_playlist', { name, trackPaths, rule: rule ?? null }),
  renamePlaylist: (playlistId: string, name: string) => invokeGuarded<BootstrapPayload>('rename_playlist', { playlistId, name }),
  deletePlaylist: (playlistId: string) => invokeGuarded<BootstrapPayload>('delete_playlist', { playlistId }),
  appendTracksToPlaylist: (playlistId: string, trackPaths: string[]) =>
    invokeGuarded<BootstrapPayload>('append_tracks_to_playlist', { playlistId, trackPaths }),
  removePlaylistTrack: (playlistId: string, index: number) =>
    invokeGuarded<BootstrapPayload>('remove_playlist_track', { playlistId, index }),
  movePlaylistTrack: (playlistId: string, fromIndex: number, toIndex: number) =>
    invokeGuarded<BootstrapPayload>('move_playlist_track', { playlistId, fromIndex, toIndex }),

  // Track and album edits
  saveAlbumGenre: (album: string, albumArtist: string, trackPaths: string[], genre: string | null, mode: MetadataEditMode) =>
    invokeGuarded<BootstrapPayload>('save_album_genre', { album, albumArtist, trackPaths, genre, mode }),
  saveAlbumSourceTags: (album: string, albumArtist: string, trackPaths: string[], sourceTags: string[], mode: MetadataEditMode) =>
    invokeGuarded<BootstrapPayload>('save_album_source_tags', { album, albumArtist, trackPaths, sourceTags, mode }),
  setTrackRating: (path: string, rating: number | null) => invokeGuarded<BootstrapPayload>('set_track_rating', { path, rating }),
  setTrackFavorite: (path: string, favorite: boolean) => invokeGuarded<BootstrapPayload>('set_track_favorite', { path, favorite }),
  saveTrackBpm: (path: string, bpm: number, mode: MetadataEditMode) =>
    invokeGuarded<BootstrapPayload>('save_track_bpm', { path, bpm, mode }),
  adjustTrackBpm: (path: string, adjustment: 'half' | 'double' | 'reset') =>
    invokeGuarded<BootstrapPayload>('adjust_track_bpm', { path, adjustment }),
  recordPlay: (path: string) => invokeGuarded<null>('record_play', { path }),

  // Artwork and information
  getCoverArt: (trackPath: string) => invokeGuarded<CoverArt | null>('get_cover_art', { trackPath }),
  getArtistImage: (name: string) => invokeGuarded<ArtistImage | null>('get_artist_image', { name }),
  peekArtistImage: (name: string) => invokeGuarded<ArtistImage | null>('peek_artist_image', { name }),
  refreshArtistImage: (name: string) => invokeGuarded<ArtistImage | null>('refresh_artist_image', { name }),
  uploadCustomArtistImage: (name: string, imagePath: string) =>
    invokeGuarded<ArtistImage | null>('upload_custom_artist_image', { name, imagePath }),
  restoreAutomaticArtistImage: (name: string) => invokeGuarded<ArtistImage | null>('restore_automatic_artist_image', { name }),
  getArtistInfo: (name: string) => invokeGuarded<ArtistInfo | null>('get_artist_info', { name }),
  refreshArtistInfo: (name: string) => invokeGuarded<ArtistInfo | null>('refresh_artist_info', { name }),
  getAlbumInfo: (album: string, artist: string | null) => invokeGuarded<AlbumInfo | null>('get_album_info', { album, artist }),
  refreshAlbumInfo: (album: string, artist: string | null) => invokeGuarded<AlbumInfo | null>('refresh_album_info', { album, artist }),
  refreshAlbumMetadataFromMusicbrainz: (album: string, albumArtist: string) =>
    invokeGuarded<AlbumMetadataRefreshResult>('refresh_album_metadata_from_musicbrainz', { album, albumArtist }),
};

export type NativeBridgeApi = typeof NativeBridge;

/**
 * Subscribes to a pushed event for as long as its owner lives. Returns the cancel operation; an
 * unsubscribe that arrives after cancellation is called at once.
 */
export function subscribeNativeEvent(event: string, handler: (payload: unknown) => void): () => void {
  let cancelled = false;
  let unlisten: (() => void) | null = null;
  listenNative(event, handler).then(
    (stop) => {
      if (cancelled) stop();
      else unlisten = stop;
    },
    () => undefined,
  );
  return () => {
    cancelled = true;
    unlisten?.();
    unlisten = null;
  };
}

export const isPayloadObject = (payload: unknown): payload is Record<string, unknown> =>
  typeof payload === 'object' && payload !== null && !Array.isArray(payload);

/** A log event's text, trimmed, or null when it is not text or blank. */
export function logLineText(payload: unknown): string | null {
  if (typeof payload !== 'string') return null;
  const text = payload.trim();
  return text === '' ? null : text;
}
