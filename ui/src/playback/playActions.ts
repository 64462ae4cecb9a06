// Play actions of the library screens: what each one loads, or adds to the queue, with its status text.
import { albumKeyOfTrack, albumKeyTitle } from '../library/albums';
import { albumTrackOrder } from '../library/listing';
import { randomSample } from '../library/sampling';
import { artistTopTracks, artistTracks } from '../library/libraryIndex';
import type { Track } from '../types';
import type { PlaybackEngine } from './engine';
import type { InsertMode } from './queueEdits';
import { distinctTracks, shuffled } from './session';

const ARTIST_MIX_SIZE = 50;

/** An album's tracks in disc and track order. */
export function albumTracks(tracks: readonly Track[], albumKey: string): Track[] {
  return tracks.filter((track) => albumKeyOfTrack(track) === albumKey).sort(albumTrackOrder);
}

export function createPlayActions(engine: PlaybackEngine) {
  /** Loads the tracks, shuffled when asked, with their own order as the base. */
  const playSet = (tracks: readonly Track[], label: string, shuffle: boolean) => {
    const order = shuffle ? shuffled(tracks, engine.context().random) : tracks;
    return engine.playTracks(order, label, { baseTracks: tracks, shuffle });
  };

  const playTrack = (track: Track) => engine.playTracks([track], `Playing ${track.title}`);

  const playAlbum = (albumKey: string) =>
    playSet(
      albumTracks(engine.context().libraryTracks, albumKey),
      `Playing album · ${albumKeyTitle(albumKey)}`,
      engine.cells.shuffleEnabled,
    );

  const shuffleAlbum = (albumKey: string) =>
    playSet(albumTracks(engine.context().libraryTracks, albumKey), `Shuffling · ${albumKeyTitle(albumKey)}`, true);

  const playArtistMix = (name: string, scope: 'all' | 'album') => {
    const { libraryTracks, random } = engine.context();
    const drawn = shuffled(randomSample(artistTracks(libraryTracks, name, scope), ARTIST_MIX_SIZE, random), random);
    const inDrawn = new Set(drawn);
    return engine.playTracks(drawn, `Artist mix · ${name}`, {
      baseTracks: libraryTracks.filter((track) => inDrawn.has(track)),
      shuffle: true,
    });
  };

  const playArtistTopTracks = (name: string, scope: 'all' | 'album', shuffle: boolean) => {
    const top = artistTopTracks(artistTracks(engine.context().libraryTracks, name, scope));
    return playSet(top, `${shuffle ? 'Shuffle top tracks' : 'Top tracks'} · ${name}`, shuffle);
  };

  const playPlaylist = (playlist: { name: string }, tracks: readonly Track[]) =>
    playSet(distinctTracks(tracks), `Playing playlist · ${playlist.name}`, engine.cells.shuffleEnabled);

  const shufflePlaylist = (playlist: { name: string }, tracks: readonly Track[]) =>
    playSet(distinctTracks(tracks), `Shuffle playlist · ${playlist.name}`, true);

  const playSmartPlaylist = (playlist: { name: string; tracks: readonly Track[] }) =>
    playSet(playlist.tracks, `Playlist · ${playlist.name}`, true);

  const playQuickPicks = (tracks: readonly Track[]) => playSet(tracks, 'Quick picks', engine.cells.shuffleEnabled);

  const shufflePlayAll = () => {
    const { inSeason, libraryTracks, random } = engine.context();
    const tracks = inSeason(libraryTracks);
    if (tracks.length === 0) return Promise.resolve(false);
    const order = shuffled(tracks, random);
    return engine.playTracks(order, `Shuffle play · ${order[0].title}`, { baseTracks: tracks, shuffle: true });
  };

  /** The album screen's Play pauses or resumes instead when the shown track belongs to that album. */
  const isAlbumCurrent = (albumKey: string) => {
    const { currentPath, currentIndex } = engine.cells;
    if (currentPath === null) return false;
    const track = engine.context().lookup.get(currentPath) ?? engine.derived().availableQueue[currentIndex];
    return track !== undefined && albumKeyOfTrack(track) === albumKey;
  };

  /** A playlist's primary button pauses or resumes when its tracks, in order, are the queue's base. */
  const isPlaylistCurrent = (tracks: readonly Track[]) => {
    const { currentPath } = engine.cells;
    if (currentPath === null) return false;
    const own = distinctTracks(tracks).map((track) => track.path);
    const base = engine.derived().availableBase.map((track) => track.path);
    return own.length === base.length && own.every((path, i) => path === base[i]) && own.includes(currentPath);
  };

  const addTrackToQueue = (track: Track) =>
    engine.insertOrPlay([track], 'queue', {
      play: `Queued ${track.title}`,
      refused: 'That track is already playing',
      done: `Added to queue · ${track.title}`,
    });

  const playTrackNext = (track: Track) =>
    engine.insertOrPlay([track], 'next', {
      play: `Playing ${track.title}`,
      refused: 'That track is already playing',
      done: `Plays next · ${track.title}`,
    });

  const enqueueTracks = (tracks: readonly Track[], label: string, mode: InsertMode) =>
    engine.insertOrPlay(tracks, mode, {
      play: `Playing playlist · ${label}`,
      refused: 'That playlist is already playing',
      done: mode === 'queue' ? `Added playlist to queue · ${label}` : `Playlist plays next · ${label}`,
    });

  const enqueueAlbum = (albumKey: string, mode: InsertMode) => {
    const tracks = albumTracks(engine.context().libraryTracks, albumKey);
    if (tracks.length === 0) return Promise.resolve();
    const album = albumKeyTitle(albumKey);
    return engine.insertOrPlay(tracks, mode, {
      play: `Playing album · ${album}`,
      refused: 'That album is already playing',
      done: mode === 'queue' ? `Added album to queue · ${album}` : `Album plays next · ${album}`,
    });
  };

  const addAlbumToQueue = (albumKey: string) => enqueueAlbum(albumKey, 'queue');
  const playAlbumNext = (albumKey: string) => enqueueAlbum(albumKey, 'next');

  return {
    playTrack,
    playAlbum,
    shuffleAlbum,
    playArtistMix,
    playArtistTopTracks,
    playPlaylist,
    shufflePlaylist,
    playSmartPlaylist,
    playQuickPicks,
    shufflePlayAll,
    isAlbumCurrent,
    isPlaylistCurrent,
    addTrackToQueue,
    playTrackNext,
    enqueueTracks,
    addAlbumToQueue,
    playAlbumNext,
  };
}

export type PlayActions = ReturnType<typeof createPlayActions>;
