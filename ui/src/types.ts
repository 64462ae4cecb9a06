// Records exchanged with the native side, in their JSON form.

export type ThemeMode = 'system' | 'light' | 'dark';
export type LibrarySource = 'local_folders' | 'tessan_backend';
export type MetadataEditMode = 'tessan_only' | 'write_to_files';
export type AudioQuality = 'streaming' | 'original';
export type RepeatMode = 'off' | 'one' | 'all';

export interface AppSettings {
  theme: ThemeMode;
  accent_color: string | null;
  equalizer_preset: string;
  equalizer_bands: number[];
  volume_leveling_enabled: boolean;
  playback_quality: AudioQuality;
  download_quality: AudioQuality;
  metadata_edit_mode: MetadataEditMode;
  library_source: LibrarySource;
  tessan_backend_url: string | null;
  tessan_backend_username: string | null;
  tessan_backend_password: string | null;
  tracks_page_size: number;
  last_maintenance_at: string | null;
  last_loudness_analysis_at: string | null;
  last_bpm_analysis_at: string | null;
  library_roots: string[];
}

export interface Track {
  id: string;
  path: string;
  album_id: string | null;
  relative_path: string | null;
  title: string;
  artist: string | null;
  album: string | null;
  album_artist: string | null;
  duration_seconds: number | null;
  format: string | null;
  sample_rate: number | null;
  bit_depth: number | null;
  disc_number: number | null;
  track_number: number | null;
  bpm: number | null;
  bpm_overridden: boolean;
  genre: string | null;
  primary_genre: string | null;
  source_tags: string[];
  is_vinyl_rip: boolean;
  year: number | null;
  added_at: string | null;
  play_count: number;
  last_played_at: string | null;
  is_favorite: boolean;
  rating: number | null;
}

export interface LibraryData {
  tracks: Track[];
  track_count: number;
  album_count: number;
  artist_count: number;
}

export interface SavedPlaylistRule {
  kind: 'filtered_library';
  search: string | null;
  artist: string | null;
  genre: string | null;
  vibe: string | null;
  year_from: number | null;
  year_to: number | null;
}

export interface SavedPlaylist {
  id: string;
  name: string;
  track_paths: string[];
  rule: SavedPlaylistRule | null;
  created_at: string;
  updated_at: string;
}

export interface PlaybackSession {
  queue_paths: string[];
  base_queue_paths: string[];
  current_index: number;
  position_seconds: number;
  paused: boolean;
  repeat_mode: RepeatMode;
  shuffle_enabled: boolean;
}

export interface LibraryChangeState {
  version: number;
  changedAt: string;
  changeSource?: string | null;
  changeSummary?: string | null;
}

export interface BootstrapPayload {
  settings: AppSettings;
  library: LibraryData;
  source_tag_options: string[];
  playlists: SavedPlaylist[];
  playback_session: PlaybackSession;
  library_change: LibraryChangeState | null;
}

export interface AppBootstrapState {
  bootstrap: BootstrapPayload;
  startup_notice: string | null;
  offline_mode: boolean;
}

export interface RuntimeInfo {
  app_version: string;
  loudness_analysis_version: number;
  bpm_analysis_version: number;
}

export interface TessanBackendStatus {
  url: string;
  reachable: boolean;
  enabled: boolean;
  mode: string | null;
  scanning: boolean;
  roots_configured: number;
  configured_roots: string[];
  track_count: number | null;
  album_count: number | null;
  artist_count: number | null;
  last_scan_status: string | null;
  library_change: LibraryChangeState | null;
  error: string | null;
}

export interface TessanBackendImportSummary {
  source_database_path: string | null;
  playlists_imported: number;
  playlist_tracks_imported: number;
  playlist_tracks_missing: number;
  artist_images_imported: number;
  artist_infos_imported: number;
  album_infos_imported: number;
  album_primary_genres_imported: number;
  track_metadata_overrides_imported: number;
  track_metadata_overrides_missing: number;
  track_loudness_imported: number;
  track_loudness_missing: number;
  track_app_state_imported: number;
  track_app_state_missing: number;
  playback_session_imported: boolean;
  playback_session_tracks_missing: number;
}

export interface TessanBackendMigrationReport {
  backend_status: TessanBackendStatus;
  root_mappings: { sourcePrefix: string; targetPrefix: string }[];
  unmapped_roots: string[];
  import_summary: TessanBackendImportSummary;
}

export interface OfflineDownloadEntry {
  track_path: string;
  local_path: string;
  content_type: string | null;
  quality: string;
  file_size: number;
  downloaded_at: string;
  /** The track's names in the server library when the copy was made; null for older copies. */
  title?: string | null;
  artist?: string | null;
  album?: string | null;
}

export interface OfflineDownloadProgress {
  operation: 'download' | 'remove';
  status: 'running' | 'completed' | 'error';
  total_tracks: number;
  completed_tracks: number;
  current_track_path: string | null;
  current_track_downloaded_bytes: number | null;
  current_track_total_bytes: number | null;
  error_message: string | null;
}

export interface AnalysisProgress {
  total_tracks: number;
  processed_tracks: number;
  analyzed_tracks: number;
  unchanged_tracks: number;
  missing_tracks: number;
  failed_tracks: number;
  current_track_path?: string | null;
  failed_path: string | null;
  failed_reason: string | null;
}

export interface AudioDevice {
  name: string;
  description: string;
}

export interface PlaybackState {
  path: string | null;
  paused: boolean;
  idle: boolean;
  muted: boolean;
  position_seconds: number;
  duration_seconds: number;
  volume: number;
  playlist_position: number | null;
  audio_device: string;
  audio_devices: AudioDevice[];
}

export interface PlaybackSessionSnapshot {
  session: PlaybackSession;
  updated_at: string | number;
}

export interface CoverArt {
  data_url: string;
  source: string;
}

export interface AlbumInfo {
  description: string | null;
  source_url: string | null;
  source: string;
}

export interface ArtistInfo {
  description: string | null;
  source_url: string | null;
  gender: string | null;
  source: string;
}

export interface ArtistImage {
  url: string;
  source: string;
}

export interface AlbumMetadataRefreshResult {
  status: 'matched' | 'ambiguous' | 'no_match' | 'error';
  album: string;
  album_artist: string | null;
  updated_track_count: number;
  confidence: number | null;
  release_title: string | null;
  release_artist: string | null;
  source_url: string | null;
  message: string;
  bootstrap: BootstrapPayload;
}

export interface NowPlayingMetadata {
  title: string | null;
  artist: string | null;
  album: string | null;
  durationSeconds: number | null;
  elapsedSeconds: number | null;
  playing: boolean;
  artworkDataUrl: string | null;
  preserveArtwork: boolean;
}

export interface NowPlayingPlayback {
  durationSeconds: number | null;
  elapsedSeconds: number;
  playing: boolean;
}

export type CollectionLookupMode = 'discogs_first' | 'discogs' | 'musicbrainz' | 'all';

// The collection screen owns these shapes; the bridge passes them through unchanged.
export type CollectionItemPayload = Record<string, unknown>;
export type CollectionItem = Record<string, unknown> & { id: string };
export interface CollectionItemsResponse {
  items: CollectionItem[];
  total: number;
  limit: number;
  offset: number;
}
export type CollectionBarcodeLookupResult = Record<string, unknown>;
