import { makeTrack } from '../test/fixtures';
import { genreLabel, normalizeGenreKey, parseGenres, trackGenre } from './genres';

describe('genres', () => {
  it.each([
    ['Hip-Hop', 'hip hop', 'Hip Hop'],
    ['hip_hop', 'hip hop', 'Hip Hop'],
    ['Hip \u2013 Hop', 'hip hop', 'Hip Hop'],
    ['Rock & Roll', 'rock and roll', 'Rock and Roll'],
    ['RnB', 'r&b', 'R&B'],
    ['R&B', 'r&b', 'R&B'],
    ['Drum n Bass', 'drum and bass', 'Drum and Bass'],
    ['the blues', 'the blues', 'The Blues'],
    ['&', 'and', 'And'],
    ['And Jazz', 'jazz', 'Jazz'],
  ])('%j → key %j, label %j', (text, key, label) => {
    expect(normalizeGenreKey(text)).toBe(key);
    expect(genreLabel(key)).toBe(label);
  });

  it.each(['---', '   ', '', null])('%j normalises to nothing', (text) => {
    expect(normalizeGenreKey(text)).toBeNull();
    expect(parseGenres(text)).toEqual([]);
  });

  it('splits a field, drops repeats and keeps first-seen order', () => {
    expect(parseGenres('Pop; Rock/pop, Indie').map((e) => e.key)).toEqual(['pop', 'rock', 'indie']);
  });

  it('prefers an empty primary genre over the track genre', () => {
    expect(trackGenre(makeTrack({ path: '/a', genre: 'Rock', primary_genre: '' }))).toBe('');
    expect(trackGenre(makeTrack({ path: '/a', genre: 'Rock', primary_genre: null }))).toBe('Rock');
  });
});
