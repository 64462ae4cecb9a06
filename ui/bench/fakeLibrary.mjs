// A generated library and a page-side stand-in for the native shell, for looking at and timing the built UI.

import { makeAppState, makeBootstrap, makePlaylist, makeSettings, makeTrack } from '../src/test/fixtures.js';

const GENRES = ['Rock', 'Electronic', 'Hip-Hop', 'Jazz', 'Ambient', 'R&B', 'Folk', 'Drum & Bass', 'Soul', 'Classical'];
const FORMATS = [
  ['FLAC', 44100, 16],
  ['FLAC', 96000, 24],
  ['MP3', 44100, null],
  ['ALAC', 48000, 24],
];
const TAGS = [[], [], ['vinyl-rip'], ['cd-rip'], ['digital-purchase'], ['live']];
const WORDS = ['Night', 'Harbor', 'Static', 'Velvet', 'Echo', 'Signal', 'Amber', 'Drift', 'Neon', 'Glass', 'River', 'Orbit'];

/** With `backend`, the library of a library server: its track references and settings, as server mode draws it. */
export function generateBootstrap(trackCount, { backend = false } = {}) {
  const tracks = [];
  const tracksPerAlbum = 10;
  for (let i = 0; i < trackCount; i += 1) {
    const albumNo = Math.floor(i / tracksPerAlbum);
    const artistNo = Math.floor(albumNo / 3);
    const artist = `${WORDS[artistNo % WORDS.length]} ${WORDS[(artistNo * 7 + 3) % WORDS.length]} ${artistNo}`;
    const album = `${WORDS[(albumNo * 5) % WORDS.length]} ${WORDS[(albumNo * 3 + 1) % WORDS.length]} ${albumNo}`;
    const [format, sampleRate, bitDepth] = FORMATS[albumNo % FORMATS.length];
    tracks.push(
      makeTrack({
        id: String(i + 1),
        path: backend ? `tessan-track:t${i + 1}` : `/music/${artist}/${album}/${String((i % tracksPerAlbum) + 1).padStart(2, '0')}.flac`,
        title: `${WORDS[(i * 11) % WORDS.length]} ${WORDS[(i * 13 + 5) % WORDS.length]} ${i}`,
        artist,
        album,
        album_artist: artist,
        duration_seconds: 150 + ((i * 37) % 240),
        format,
        sample_rate: sampleRate,
        bit_depth: bitDepth,
        disc_number: 1,
        track_number: (i % tracksPerAlbum) + 1,
        bpm: 70 + ((i * 17) % 110),
        genre: GENRES[albumNo % GENRES.length],
        source_tags: TAGS[albumNo % TAGS.length],
        year: 1970 + (albumNo % 55),
        added_at: `2025-${String((albumNo % 12) + 1).padStart(2, '0')}-${String((albumNo % 28) + 1).padStart(2, '0')} 12:00:00`,
        play_count: (i * 7) % 40,
        is_favorite: i % 19 === 0,
        rating: i % 5 === 0 ? (i % 5) + 1 : null,
      }),
    );
  }
  const albumCount = Math.ceil(trackCount / tracksPerAlbum);
  const saved = { created_at: '2025-01-01 00:00:00', updated_at: '2025-01-01 00:00:00' };
  return makeAppState(
    makeBootstrap(tracks, {
      settings: makeSettings(
        backend
          ? {
              theme: 'dark',
              library_source: 'tessan_backend',
              tessan_backend_url: 'http://127.0.0.1:4533',
              tessan_backend_username: 'bench',
            }
          : { theme: 'dark' },
      ),
      ...(backend ? { library_change: { version: 1, changed_at: '2025-01-01T00:00:00Z', change_source: 'scan' } } : {}),
      library: { tracks, track_count: trackCount, album_count: albumCount, artist_count: Math.ceil(albumCount / 3) },
      playlists: [
        makePlaylist({ id: '1', name: 'Late drive', track_paths: tracks.slice(0, 24).map((t) => t.path), ...saved }),
        makePlaylist({
          id: '2',
          name: 'Jazz after 1990',
          rule: { kind: 'filtered_library', search: null, artist: null, genre: 'Jazz', vibe: null, year_from: 1990, year_to: null },
          ...saved,
        }),
      ],
    }),
  );
}

export const BOOTSTRAP_ROUTE = '/fake-bootstrap.json';

/**
 * Source of a script that defines window.__DUSKLANE__. The initial state is fetched as JSON text from
 * BOOTSTRAP_ROUTE and parsed per call, as an answer from the native side would be.
 */
export function fakeShimScript() {
  return `(() => {
  const stateText = fetch('${BOOTSTRAP_ROUTE}').then((response) => response.text());
  const answers = {
    get_runtime_info: { app_version: '1.0.0', loudness_analysis_version: 2, bpm_analysis_version: 1 },
    list_offline_downloads: [],
    get_missing_library_roots: [],
    get_tessan_backend_status: {
      url: 'http://127.0.0.1:4533', reachable: true, enabled: true, mode: 'library', scanning: false, roots_configured: 1,
      configured_roots: ['/music'], track_count: null, album_count: null, artist_count: null, last_scan_status: null,
      library_change: { version: 1, changed_at: '2025-01-01T00:00:00Z', change_source: 'scan' }, error: null,
    },
    get_playback_state: { path: null, paused: true, idle: true, muted: false, position_seconds: 0, duration_seconds: 0, volume: 80, playlist_position: null, audio_device: 'auto', audio_devices: [] },
  };
  let state = null;
  window.__DUSKLANE__ = {
    invoke: async (command, args) => {
      if (command === 'save_settings') return args.settings;
      if (command === 'save_playback_session') return args.session;
      if (command === 'bootstrap_cached_app_state' || command === 'bootstrap_app_state') {
        state = JSON.parse(await stateText);
        return state;
      }
      // An edit's answer keeps every other record as the object the page holds, as the native shim does.
      const field = { set_track_rating: 'rating', set_track_favorite: 'is_favorite' }[command];
      if (field && state) {
        const library = state.bootstrap.library;
        const value = field === 'rating' ? args.rating : args.favorite;
        const tracks = library.tracks.map((track) => (track.path === args.path ? { ...track, [field]: value } : track));
        state = { ...state, bootstrap: { ...state.bootstrap, library: { ...library, tracks } } };
        return state.bootstrap;
      }
      // Covers, pictures and the like: nothing known, as for a library without artwork.
      return command in answers ? answers[command] : null;
    },
    listen: async () => () => {},
    window: {
      innerSize: async () => ({ width: 1440, height: 960 }), scaleFactor: async () => 1,
      isResizable: async () => true, isAlwaysOnTop: async () => false, theme: async () => 'dark',
      setSize: async () => {}, setResizable: async () => {}, setAlwaysOnTop: async () => {},
      setTheme: async () => {}, startDragging: async () => {}, onThemeChanged: async () => () => {},
    },
    dialog: { open: async () => null },
  };
})();`;
}
