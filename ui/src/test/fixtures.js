// Builders of library records, shared by the tests and by the bench's generated library (plain
// JavaScript, so that node runs the bench without a build; the types are in fixtures.d.ts).
// A builder fills every member the record has and lets `overrides` replace any of them.

export function makeTrack(overrides) {
  return {
    id: overrides.path,
    path: overrides.path,
    album_id: null,
    relative_path: null,
    title: overrides.path.split('/').pop() ?? overrides.path,
    artist: null,
    album: null,
    album_artist: null,
    duration_seconds: null,
    format: null,
    sample_rate: null,
    bit_depth: null,
    disc_number: null,
    track_number: null,
    bpm: null,
    bpm_overridden: false,
    genre: null,
    primary_genre: null,
    source_tags: [],
    is_vinyl_rip: false,
    year: null,
    added_at: null,
    play_count: 0,
    last_played_at: null,
    is_favorite: false,
    rating: null,
    ...overrides,
  };
}

export function makeSettings(overrides = {}) {
  return {
    theme: 'system',
    accent_color: null,
    equalizer_preset: 'flat',
    equalizer_bands: [0, 0, 0, 0, 0, 0, 0, 0, 0, 0],
    volume_leveling_enabled: false,
    playback_quality: 'original',
    download_quality: 'original',
    metadata_edit_mode: 'tessan_only',
    library_source: 'local_folders',
    tessan_backend_url: null,
    tessan_backend_username: null,
    tessan_backend_password: null,
    tracks_page_size: 50,
    last_maintenance_at: null,
    last_loudness_analysis_at: null,
    last_bpm_analysis_at: null,
    library_roots: ['/music'],
    ...overrides,
  };
}

export function makePlaylist(overrides) {
  return {
    id: overrides.id,
    name: `Playlist ${overrides.id}`,
    track_paths: [],
    rule: null,
    created_at: '2026-01-01 00:00:00',
    updated_at: '2026-01-01 00:00:00',
    ...overrides,
  };
}

export function makeBootstrap(tracks = [], overrides = {}) {
  return {
    settings: makeSettings(),
    library: { tracks, track_count: tracks.length, album_count: 0, artist_count: 0 },
    source_tag_options: [],
    playlists: [],
    playback_session: {
      queue_paths: [],
      base_queue_paths: [],
      current_index: 0,
      position_seconds: 0,
      paused: true,
      repeat_mode: 'off',
      shuffle_enabled: false,
    },
    library_change: null,
    ...overrides,
  };
}

export function makeAppState(bootstrap = makeBootstrap(), overrides = {}) {
  return { bootstrap, startup_notice: null, offline_mode: false, ...overrides };
}
